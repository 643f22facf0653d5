#pragma once

#include "uefi/base.h"

namespace orvex {

// The header of one node. Nodes follow each other at any alignment.
struct [[gnu::packed]] efi_device_path {
    std::uint8_t type;
    std::uint8_t sub_type;
    std::uint16_t length; // with this header
};
static_assert(sizeof(efi_device_path) == 4 && alignof(efi_device_path) == 1);

constexpr std::uint8_t EFI_MEDIA_DEVICE_PATH = 4;
constexpr std::uint8_t EFI_MEDIA_VENDOR_NODE = 3;
constexpr std::uint8_t EFI_MEDIA_FILE_PATH_NODE = 4;
constexpr efi_device_path EFI_END_OF_DEVICE_PATH{0x7F, 0xFF, sizeof(efi_device_path)};

constexpr efi_guid EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID =
    make_guid(0x05c99a21, 0xc70f, 0x4ad2, 0x8a5f, 0x35df3343f51e);

struct efi_device_path_from_text_protocol {
    efi_unused<1> convert_text_to_device_node;
    // The result is a pool block of the caller's, or null.
    efi_device_path* (*convert_text_to_device_path)(const char16_t* text);
};
static_assert(on_target(offsetof(efi_device_path_from_text_protocol, convert_text_to_device_path) == 4));

} // namespace orvex
