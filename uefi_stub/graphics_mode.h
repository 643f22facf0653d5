#pragma once

#include "uefi/graphics.h"
#include "uefi_stub/graphics_request.h"

namespace orvex {

// The number of the mode that the request asks for. It is the current one when the request cannot be met, which is
// reported, and for a list, which is printed here.
std::uint32_t choose_graphics_mode(efi_graphics_output_protocol& output, const graphics_mode_request& request);

} // namespace orvex
