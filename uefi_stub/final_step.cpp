#include "uefi_stub/final_step.h"

#include "boot/handover.h"
#include "uefi_stub/console.h"
#include "uefi_stub/cpu_state.h"
#include "uefi_stub/device_tree.h"
#include "uefi_stub/exit_boot.h"
#include "uefi_stub/file_loader.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pages.h"
#include "uefi_stub/runtime_map.h"
#include "uefi_stub/secure_boot.h"

#include <cstring>

namespace orvex {
namespace {

constexpr std::uint32_t DEVICE_TREE_BUFFER_SIZE = 0x20'0000;

// Nothing vouches for such a file, so it is not even opened unless secure boot is known to be off.
bool load_dtb_files(const efi_loaded_image_protocol& image, const char* command_line, page_block& files) {
    if (query_secure_boot_state() != secure_boot_state::disabled) {
        if (std::strstr(command_line, "dtb=") != nullptr)
            log_message(LEVEL_ERROR "ERROR: Ignoring DTB from command line.\n");
        return true;
    }
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    const efi_status status = load_files_from_option(image, u"dtb=", ANY_ADDRESS, ANY_ADDRESS, &address, &size);
    files.adopt(address, size);
    return status == EFI_SUCCESS || status == EFI_NOT_READY;
}

// Empty when a tree has to be generated.
byte_view choose_source_tree(const page_block& files) {
    if (files.size() != 0) {
        log_message(LEVEL_INFO "Using DTB from command line\n");
        return {files.data(), files.size()};
    }
    std::uint32_t size = 0;
    if (const std::uint8_t* const tree = find_firmware_device_tree(size)) {
        log_message(LEVEL_INFO "Using DTB from configuration table\n");
        return {tree, size};
    }
    log_message(LEVEL_INFO "Generating empty DTB\n");
    return {};
}

// Returns only on failure, which releases all that it owns.
efi_status try_to_boot(efi_handle image_handle, const efi_loaded_image_protocol& image, std::uint32_t image_addr,
                       const char* command_line) {
    pool_block<std::uint8_t> runtime_map_buffer;
    memory_map_shape shape{};
    if (!boot_option_flags.flag_novamap) {
        if (const auto status = alloc_runtime_map_buffer(runtime_map_buffer, shape); status != EFI_SUCCESS) {
            log_message(LEVEL_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
            return status;
        }
    }

    page_block dtb_files;
    if (!load_dtb_files(image, command_line, dtb_files)) {
        log_message(LEVEL_ERROR "ERROR: Failed to load device tree!\n");
        return EFI_LOAD_ERROR;
    }
    const byte_view source = choose_source_tree(dtb_files);
    log_message(LEVEL_INFO "Exiting boot services...\n");

    page_block tree;
    if (tree.allocate_below(DEVICE_TREE_BUFFER_SIZE, ANY_ADDRESS) != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
        return EFI_LOAD_ERROR;
    }
    if (!build_device_tree(source, {tree.data(), tree.size()}, command_line)) {
        log_message(LEVEL_ERROR "ERROR: Unable to construct new device tree.\n");
        return EFI_LOAD_ERROR;
    }

    exit_context context{.map_record = nullptr,
                         .runtime_map = {runtime_map_buffer.get(), shape.map_size},
                         .runtime_count = 0,
                         .device_tree = tree.data()};
    if (leave_boot_services(image_handle, context, patch_chosen_memory_map) != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Exit boot services failed.\n");
        return EFI_LOAD_ERROR;
    }

    // No message, no boot service and no way back from here on.
    runtime_map_buffer.hand_to_kernel();
    dtb_files.hand_to_kernel();
    tree.hand_to_kernel();
    if (!boot_option_flags.flag_novamap)
        switch_to_virtual_map(*context.map_record, context.runtime_map, context.runtime_count, shape);
    refresh_cpu_state();
    uefi_handover_entry(image_addr, address_of(context.device_tree), device_tree_size(context.device_tree));
}

} // namespace

efi_status finish_device_tree_and_boot(efi_handle image_handle, const efi_loaded_image_protocol& image,
                                       std::uint32_t image_addr, const char* command_line) {
    const efi_status status = try_to_boot(image_handle, image, image_addr, command_line);
    log_message(LEVEL_ERROR "ERROR: Failed to update FDT and exit boot services\n");
    return status;
}

} // namespace orvex
