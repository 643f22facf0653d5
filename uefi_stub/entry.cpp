// The order of a boot on the UEFI road.

#include "uefi_stub/entry.h"

#include "uefi_stub/command_line.h"
#include "uefi_stub/console.h"
#include "uefi_stub/cpu_state.h"
#include "uefi_stub/display_info.h"
#include "uefi_stub/final_step.h"
#include "uefi_stub/graphics.h"
#include "uefi_stub/initrd.h"
#include "uefi_stub/kernel_region.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/measurement_log.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pages.h"
#include "uefi_stub/pool_block.h"
#include "uefi_stub/random_seed.h"

namespace orvex {
namespace {

// The installed record, or null when there is no framebuffer to describe.
display_info_record* set_up_graphics() {
    efi_uintn handles_size = 0;
    if (locate_handles(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, handles_size, nullptr) != EFI_BUFFER_TOO_SMALL)
        return nullptr;
    display_info_record* const record = create_display_info_table();
    if (record == nullptr ||
        configure_framebuffer(*record, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, handles_size) == EFI_SUCCESS)
        return record;
    remove_display_info_table(record);
    return nullptr;
}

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

    // The kernel can do without what these provide, so none of them can stop the boot.
    display_info_record* const display = set_up_graphics();
    capture_measurement_log();
    (void)fetch_initrd(&image, ANY_ADDRESS, initrd_max_address(image_addr), nullptr);
    (void)install_random_seed_table();
    honour_runtime_properties();
    install_memreserve_table();

    const efi_status status = finish_device_tree_and_boot(image_handle, image, image_addr, command_line);
    remove_display_info_table(display);
    return status;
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
