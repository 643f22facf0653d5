// What the build put into this image about its kernel.
#pragma once

#include "support/bytes.h"

#include <cstdint>

namespace orvex {

// The XZ stream with payload_size_word behind it.
byte_view payload_bytes();

std::uint32_t kernel_unpacked_size();

// The size of the zero-initialised area that follows the unpacked kernel.
std::uint32_t kernel_bss_size();

} // namespace orvex
