// What every step of the stub shares: the way to the firmware.
#pragma once

#include "uefi/system_table.h"

namespace orvex {

extern efi_system_table* system_table;

inline efi_boot_services& boot_services() {
    return *system_table->boot_services;
}

inline efi_runtime_services& runtime_services() {
    return *system_table->runtime_services;
}

// The table of the first entry with this GUID, or null.
void* lookup_config_table(efi_guid guid);

inline efi_status install_configuration_table(const efi_guid& guid, void* table) {
    return boot_services().install_configuration_table(&guid, table);
}

inline void remove_configuration_table(const efi_guid& guid) {
    (void)install_configuration_table(guid, nullptr);
}

// These two leave `interface` null when they fail.

template <typename protocol>
efi_status handle_protocol(efi_handle handle, const efi_guid& guid, protocol*& interface) {
    void* found = nullptr;
    const efi_status status = boot_services().handle_protocol(handle, &guid, &found);
    interface = status == EFI_SUCCESS ? static_cast<protocol*>(found) : nullptr;
    return status;
}

template <typename protocol>
efi_status locate_protocol(const efi_guid& guid, protocol*& interface) {
    void* found = nullptr;
    const efi_status status = boot_services().locate_protocol(&guid, nullptr, &found);
    interface = status == EFI_SUCCESS ? static_cast<protocol*>(found) : nullptr;
    return status;
}

// The protocol of the device that serves the start of `path`, which is moved on to the nodes that remain.
template <typename protocol>
efi_status locate_protocol_on_path(const efi_guid& guid, const efi_device_path*& path, protocol*& interface) {
    efi_handle device = nullptr;
    if (const auto status = boot_services().locate_device_path(&guid, &path, &device); status != EFI_SUCCESS)
        return status;
    return handle_protocol(device, guid, interface);
}

// With a size of 0 and no buffer, EFI_BUFFER_TOO_SMALL means that there are handles, and `size` bytes of them.
inline efi_status locate_handles(const efi_guid& guid, efi_uintn& size, efi_handle* handles) {
    return boot_services().locate_handle(EFI_SEARCH_BY_PROTOCOL, &guid, nullptr, &size, handles);
}

} // namespace orvex
