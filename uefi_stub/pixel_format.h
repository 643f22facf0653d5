// What the description of a graphics mode says about its pixels.
#pragma once

#include "uefi/graphics.h"
#include "uefi_stub/kernel_tables.h"

#include <bit>

namespace orvex {

// Whether the mode has a framebuffer.
constexpr bool is_usable(const efi_graphics_mode_information& mode) {
    return mode.pixel_format <= EFI_PIXEL_BIT_MASK;
}

// The width runs from the lowest set bit to the highest, holes included.
constexpr color_channel mask_position_and_width(std::uint32_t mask) {
    if (mask == 0)
        return {};
    const int position = std::countr_zero(mask);
    return {.width = static_cast<std::uint8_t>(std::bit_width(mask >> position)),
            .position = static_cast<std::uint8_t>(position)};
}

constexpr std::uint8_t mode_color_depth(const efi_graphics_mode_information& mode) {
    if (mode.pixel_format != EFI_PIXEL_BIT_MASK)
        return 32;
    const efi_pixel_bitmask& masks = mode.pixel_information;
    return mask_position_and_width(masks.red | masks.green | masks.blue | masks.reserved).width;
}

} // namespace orvex
