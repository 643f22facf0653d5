#pragma once

#include "uefi/base.h"
#include "uefi/console.h"
#include "uefi/device_path.h"
#include "uefi/memory.h"

namespace orvex {

struct efi_table_header {
    std::uint64_t signature;
    std::array<std::uint32_t, 4> revision_size_and_checksum;
};
static_assert(sizeof(efi_table_header) == 24);

constexpr std::uint32_t EFI_EVT_TIMER = 0x8000'0000;
constexpr std::uint32_t EFI_TIMER_RELATIVE = 2;
constexpr std::uint32_t EFI_SEARCH_BY_PROTOCOL = 2;

struct efi_boot_services {
    efi_table_header header;
    efi_unused<2> task_priority;
    efi_status (*allocate_pages)(allocate_type how, memory_type type, efi_uintn pages, std::uint64_t* address);
    efi_status (*free_pages)(std::uint64_t address, efi_uintn pages);
    efi_status (*get_memory_map)(efi_uintn* map_size, void* descriptors, efi_uintn* map_key, efi_uintn* descriptor_size,
                                 std::uint32_t* descriptor_version);
    efi_status (*allocate_pool)(memory_type type, efi_uintn size, void** block);
    efi_status (*free_pool)(void* block);
    efi_status (*create_event)(std::uint32_t type, efi_uintn priority, void* notify, void* context, efi_event* event);
    efi_status (*set_timer)(efi_event event, std::uint32_t type, std::uint64_t hundreds_of_nanoseconds);
    efi_status (*wait_for_event)(efi_uintn count, const efi_event* events, efi_uintn* index);
    efi_unused<1> signal_event;
    efi_status (*close_event)(efi_event event);
    efi_unused<4> check_event_to_uninstall_protocol_interface;
    efi_status (*handle_protocol)(efi_handle handle, const efi_guid* protocol, void** interface);
    efi_unused<2> reserved_and_register_protocol_notify;
    efi_status (*locate_handle)(std::uint32_t search, const efi_guid* protocol, void* key, efi_uintn* size,
                                efi_handle* handles);
    efi_status (*locate_device_path)(const efi_guid* protocol, const efi_device_path** path, efi_handle* device);
    efi_status (*install_configuration_table)(const efi_guid* guid, void* table);
    efi_unused<4> load_image_to_unload_image;
    efi_status (*exit_boot_services)(efi_handle image, efi_uintn map_key);
    efi_unused<1> get_next_monotonic_count;
    efi_status (*stall)(efi_uintn microseconds);
    efi_unused<2> set_watchdog_timer_and_connect_controller;
    efi_status (*disconnect_controller)(efi_handle controller, efi_handle driver, efi_handle child);
    efi_unused<5> open_protocol_to_locate_handle_buffer;
    efi_status (*locate_protocol)(const efi_guid* protocol, void* registration, void** interface);
};
static_assert(on_target(offsetof(efi_boot_services, allocate_pages) == 32));
static_assert(on_target(offsetof(efi_boot_services, close_event) == 68));
static_assert(on_target(offsetof(efi_boot_services, handle_protocol) == 88));
static_assert(on_target(offsetof(efi_boot_services, locate_handle) == 100));
static_assert(on_target(offsetof(efi_boot_services, exit_boot_services) == 128));
static_assert(on_target(offsetof(efi_boot_services, stall) == 136));
static_assert(on_target(offsetof(efi_boot_services, disconnect_controller) == 148));
static_assert(on_target(offsetof(efi_boot_services, locate_protocol) == 172));

constexpr efi_guid EFI_GLOBAL_VARIABLE = make_guid(0x8be4df61, 0x93ca, 0x11d2, 0xaa0d, 0x00e098032b8c);
constexpr std::uint32_t EFI_VARIABLE_NON_VOLATILE = 1;

struct efi_runtime_services {
    efi_table_header header;
    efi_unused<4> time;
    efi_status (*set_virtual_address_map)(efi_uintn map_size, efi_uintn descriptor_size,
                                          std::uint32_t descriptor_version, void* descriptors);
    efi_unused<1> convert_pointer;
    efi_status (*get_variable)(const char16_t* name, const efi_guid* vendor, std::uint32_t* attributes, efi_uintn* size,
                               void* data);
    efi_unused<1> get_next_variable_name;
    efi_status (*set_variable)(const char16_t* name, const efi_guid* vendor, std::uint32_t attributes, efi_uintn size,
                               const void* data);
};
static_assert(on_target(offsetof(efi_runtime_services, set_virtual_address_map) == 40));
static_assert(on_target(offsetof(efi_runtime_services, get_variable) == 48));
static_assert(on_target(offsetof(efi_runtime_services, set_variable) == 56));

struct efi_configuration_table {
    efi_guid vendor_guid;
    void* vendor_table;
};
static_assert(on_target(sizeof(efi_configuration_table) == 20));

constexpr efi_guid EFI_DTB_TABLE_GUID = make_guid(0xb1b621d5, 0xf19c, 0x41a5, 0x830b, 0xd9152c69aae0);
constexpr efi_guid EFI_RT_PROPERTIES_TABLE_GUID = make_guid(0xeb66918a, 0x7eef, 0x402a, 0x842e, 0x931d21c38ae9);
constexpr std::uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x80;

struct efi_rt_properties_table {
    std::uint16_t version;
    std::uint16_t length;
    std::uint32_t runtime_services_supported;
};
static_assert(offsetof(efi_rt_properties_table, runtime_services_supported) == 4);

constexpr std::uint64_t EFI_SYSTEM_TABLE_SIGNATURE = 0x5453'5953'2049'4249; // "IBI SYST"

struct efi_system_table {
    efi_table_header header;
    efi_unused<3> vendor_revision_and_console_in_handle;
    efi_simple_text_input_protocol* con_in;
    efi_unused<1> console_out_handle;
    efi_simple_text_output_protocol* con_out;
    efi_unused<2> standard_error;
    efi_runtime_services* runtime_services;
    efi_boot_services* boot_services;
    efi_uintn number_of_table_entries;
    efi_configuration_table* configuration_table;
};
static_assert(on_target(offsetof(efi_system_table, con_in) == 36 && offsetof(efi_system_table, con_out) == 44));
static_assert(on_target(offsetof(efi_system_table, runtime_services) == 56 && sizeof(efi_system_table) == 72));

} // namespace orvex
