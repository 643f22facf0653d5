// What the description of a graphics mode says about its pixels.
#pragma once

#include "uefi/graphics.h"

#include <bit>

namespace orvex {

// Whether the mode has a framebuffer.
constexpr bool is_usable(const efi_graphics_mode_information& mode) {
    return mode.pixel_format <= EFI_PIXEL_BIT_MASK;
}

// The width runs from the lowest set bit to the highest, holes included.
constexpr void mask_position_and_width(std::uint32_t mask, std::uint8_t& position, std::uint8_t& width) {
    position = static_cast<std::uint8_t>(mask == 0 ? 0 : std::countr_zero(mask));
    width = static_cast<std::uint8_t>(std::bit_width(mask >> position));
}

constexpr std::uint8_t mode_color_depth(const efi_graphics_mode_information& mode) {
    if (mode.pixel_format != EFI_PIXEL_BIT_MASK)
        return 32;
    const efi_pixel_bitmask& masks = mode.pixel_information;
    std::uint8_t position = 0;
    std::uint8_t width = 0;
    mask_position_and_width(masks.red | masks.green | masks.blue | masks.reserved, position, width);
    return width;
}

} // namespace orvex
