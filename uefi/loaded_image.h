#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr efi_guid EFI_LOADED_IMAGE_PROTOCOL_GUID = make_guid(0x5b1b31a1, 0x9562, 0x11d2, 0x8e3f, 0x00a0c969723b);

struct efi_loaded_image_protocol {
    efi_unused<3> revision_parent_and_system_table;
    efi_handle device_handle;
    efi_unused<2> file_path_and_reserved;
    std::uint32_t load_options_size; // in bytes
    const void* load_options;
};
static_assert(on_target(offsetof(efi_loaded_image_protocol, device_handle) == 12));
static_assert(on_target(offsetof(efi_loaded_image_protocol, load_options) == 28));

} // namespace orvex
