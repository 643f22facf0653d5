#pragma once

#include "uefi/loaded_image.h"

namespace orvex {

// Measures the load options, converts them and applies their options. The line stays allocated for good.
// Prints its own errors.
efi_status read_and_parse_command_line(const efi_loaded_image_protocol& image, const char*& command_line);

// The load options up to the first NUL or line feed, as UTF-8 in a pool block of `size` bytes; null without memory.
// A line that is too long is cut back to its last whitespace outside double quotes.
char* load_options_to_utf8(const efi_loaded_image_protocol& image, std::uint32_t& size);

} // namespace orvex
