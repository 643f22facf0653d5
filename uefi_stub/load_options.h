#pragma once

#include "support/bytes.h"

namespace orvex {

// The whole UTF-16 units of the load options, at any alignment and with or without a NUL. None for a null pointer,
// whatever size goes with it.
inline byte_view load_option_units(const void* options, std::uint32_t size) {
    return {static_cast<const std::uint8_t*>(options), options == nullptr ? 0 : size - size % sizeof(char16_t)};
}

} // namespace orvex
