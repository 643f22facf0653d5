// The order of a boot on the UEFI road.

#include "uefi_stub/entry.h"

#include "uefi_stub/command_line.h"
#include "uefi_stub/console.h"
#include "uefi_stub/cpu_state.h"
#include "uefi_stub/final_step.h"
#include "uefi_stub/kernel_region.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pages.h"
#include "uefi_stub/pool_block.h"

namespace orvex {
namespace {

// Firmware without the table supports every runtime service.
void honour_runtime_properties() {
    const auto* const properties =
        static_cast<const efi_rt_properties_table*>(lookup_config_table(EFI_RT_PROPERTIES_TABLE_GUID));
    if (properties != nullptr &&
        (properties->runtime_services_supported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) == 0)
        boot_option_flags.flag_novamap = true;
}

void install_memreserve_table() {
    pool_block<memreserve_record> record;
    if (record.allocate(memory_type::loader_data) != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to allocate memreserve entry!\n");
        return;
    }
    *record = {};
    if (install_configuration_table(MEMRESERVE_TABLE_GUID, record.get()) != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to install memreserve config table!\n");
        return;
    }
    record.hand_to_kernel();
}

// Returns only on failure.
efi_status run_boot_sequence(efi_handle image_handle, const efi_loaded_image_protocol& image, std::uint32_t image_addr,
                             const char* command_line) {
    if (const auto status = check_cpu_and_record_state(); status != EFI_SUCCESS)
        return status;

    honour_runtime_properties();
    install_memreserve_table();

    return finish_device_tree_and_boot(image_handle, image, image_addr, command_line);
}

} // namespace

efi_status firmware_entry(efi_handle image_handle, efi_system_table* table) {
    system_table = table;
    if (table->header.signature != EFI_SYSTEM_TABLE_SIGNATURE)
        return EFI_INVALID_PARAMETER;

    efi_loaded_image_protocol* image = nullptr;
    if (const auto status = handle_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, image);
        status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to get loaded image protocol\n");
        return status;
    }
    const char* command_line = nullptr;
    if (const auto status = read_and_parse_command_line(*image, command_line); status != EFI_SUCCESS)
        return status;

    log_message(LEVEL_INFO "Booting Orvex Kernel...\n");
    kernel_region region{};
    if (const auto status = reserve_kernel_region(region); status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to relocate kernel\n");
        return status;
    }

    const efi_status status = run_boot_sequence(image_handle, *image, region.image_addr, command_line);
    release_pages(region.image_size, region.image_addr);
    release_pages(region.reserve_size, region.reserve_addr);
    return status;
}

} // namespace orvex
