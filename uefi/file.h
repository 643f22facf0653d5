#pragma once

#include "uefi/base.h"
#include "uefi/device_path.h"

namespace orvex {

constexpr efi_guid EFI_FILE_INFO_ID = make_guid(0x09576e92, 0x6d3f, 0x11d2, 0x8e39, 0x00a0c969723b);

// With room for a name of 255 units.
struct efi_file_info {
    std::uint64_t size;
    std::uint64_t file_size;
    std::array<std::uint64_t, 8> physical_size_times_and_attribute;
    std::array<char16_t, 256> file_name;
};
static_assert(offsetof(efi_file_info, file_name) == 80 && sizeof(efi_file_info) == 592);

constexpr std::uint64_t EFI_FILE_MODE_READ = 1;

struct efi_file_protocol {
    std::uint64_t revision;
    efi_status (*open)(efi_file_protocol* self, efi_file_protocol** file, const char16_t* name, std::uint64_t mode,
                       std::uint64_t attributes);
    efi_status (*close)(efi_file_protocol* self);
    efi_unused<1> remove;
    efi_status (*read)(efi_file_protocol* self, efi_uintn* size, void* buffer);
    efi_unused<3> write_and_position;
    efi_status (*get_info)(efi_file_protocol* self, const efi_guid* type, efi_uintn* size, void* buffer);
};
static_assert(on_target(offsetof(efi_file_protocol, read) == 20 && offsetof(efi_file_protocol, get_info) == 36));

constexpr efi_guid EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = make_guid(0x964e5b22, 0x6459, 0x11d2, 0x8e39, 0x00a0c969723b);

struct efi_simple_file_system_protocol {
    std::uint64_t revision;
    efi_status (*open_volume)(efi_simple_file_system_protocol* self, efi_file_protocol** root);
};
static_assert(offsetof(efi_simple_file_system_protocol, open_volume) == 8);

constexpr efi_guid EFI_LOAD_FILE2_PROTOCOL_GUID = make_guid(0x4006c0c1, 0xfcb3, 0x403e, 0x996d, 0x4a6c8724e06d);

struct efi_load_file2_protocol {
    efi_status (*load_file)(efi_load_file2_protocol* self, const efi_device_path* path, bool boot_policy,
                            efi_uintn* size, void* buffer);
};

} // namespace orvex
