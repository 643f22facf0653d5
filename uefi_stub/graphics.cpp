#include "uefi_stub/graphics.h"

#include "uefi_stub/console.h"
#include "uefi_stub/display_info.h"
#include "uefi_stub/graphics_mode.h"
#include "uefi_stub/pixel_format.h"
#include "uefi_stub/pool_block.h"

#include <span>

namespace orvex {
namespace {

// The first usable output that shows the console, else the first usable one, else null.
efi_graphics_output_protocol* select_graphics_output(const efi_guid& protocol, std::span<const efi_handle> handles) {
    efi_graphics_output_protocol* first_usable = nullptr;
    for (efi_handle handle : handles) {
        efi_graphics_output_protocol* output = nullptr;
        if (handle_protocol(handle, protocol, output) != EFI_SUCCESS || !is_usable(*output->mode->info))
            continue;
        if (void* marker = nullptr; handle_protocol(handle, CONSOLE_OUTPUT_MARKER_GUID, marker) == EFI_SUCCESS)
            return output;
        if (first_usable == nullptr)
            first_usable = output;
    }
    return first_usable;
}

} // namespace

efi_status configure_framebuffer(display_info_record& record, const efi_guid& protocol, efi_uintn handles_size) {
    pool_block<efi_handle> handles;
    if (const auto status = handles.allocate(memory_type::loader_data, handles_size); status != EFI_SUCCESS)
        return status;
    if (const auto status = locate_handles(protocol, handles_size, handles.get()); status != EFI_SUCCESS)
        return status;
    auto* const output = select_graphics_output(protocol, {handles.get(), handles_size / sizeof(efi_handle)});
    if (output == nullptr)
        return EFI_NOT_FOUND;

    const std::uint32_t mode = choose_graphics_mode(*output, graphics_request);
    if (mode != output->mode->mode && output->set_mode(output, mode) != EFI_SUCCESS)
        log_message(LEVEL_ERROR "ERROR: Failed to set requested mode\n");
    fill_display_info(record, *output->mode);
    return EFI_SUCCESS;
}

} // namespace orvex
