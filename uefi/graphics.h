#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr efi_guid EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID = make_guid(0x9042a9de, 0x23dc, 0x4a38, 0x96fb, 0x7aded080516a);

// Marks the handles that the console is shown on.
constexpr efi_guid CONSOLE_OUTPUT_MARKER_GUID = make_guid(0xd3b36f2c, 0xd551, 0x11d4, 0x9a46, 0x0090273fc14d);

// The first two have 8 bits for each colour and 8 reserved. The last has no framebuffer.
constexpr std::int32_t EFI_PIXEL_RGB = 0;
constexpr std::int32_t EFI_PIXEL_BGR = 1;
constexpr std::int32_t EFI_PIXEL_BIT_MASK = 2;
constexpr std::int32_t EFI_PIXEL_BLT_ONLY = 3;

struct efi_pixel_bitmask {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t reserved;
};

struct efi_graphics_mode_information {
    std::uint32_t version;
    std::uint32_t horizontal_resolution;
    std::uint32_t vertical_resolution;
    std::int32_t pixel_format;
    efi_pixel_bitmask pixel_information;
    std::uint32_t pixels_per_scan_line;
};
static_assert(sizeof(efi_graphics_mode_information) == 36);

struct efi_graphics_output_mode {
    std::uint32_t max_mode; // the number of modes
    std::uint32_t mode;
    efi_graphics_mode_information* info;
    efi_uintn size_of_info;
    std::uint64_t frame_buffer_base;
};
static_assert(on_target(offsetof(efi_graphics_output_mode, frame_buffer_base) == 16));

struct efi_graphics_output_protocol {
    // The information is a pool block of the caller's.
    efi_status (*query_mode)(efi_graphics_output_protocol* self, std::uint32_t mode, efi_uintn* size_of_info,
                             efi_graphics_mode_information** info);
    efi_status (*set_mode)(efi_graphics_output_protocol* self, std::uint32_t mode);
    efi_unused<1> blt;
    efi_graphics_output_mode* mode;
};
static_assert(on_target(offsetof(efi_graphics_output_protocol, mode) == 12));

} // namespace orvex
