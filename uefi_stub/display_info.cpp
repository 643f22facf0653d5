#include "uefi_stub/display_info.h"

#include "uefi_stub/pixel_format.h"
#include "uefi_stub/pool_block.h"

namespace orvex {
namespace {

efi_pixel_bitmask channel_masks(const efi_graphics_mode_information& info) {
    if (info.pixel_format == EFI_PIXEL_BIT_MASK)
        return info.pixel_information;
    if (info.pixel_format == EFI_PIXEL_RGB)
        return {.red = 0x0000'00FF, .green = 0x0000'FF00, .blue = 0x00FF'0000, .reserved = 0xFF00'0000};
    return {.red = 0x00FF'0000, .green = 0x0000'FF00, .blue = 0x0000'00FF, .reserved = 0xFF00'0000};
}

} // namespace

display_info_record* create_display_info_table() {
    pool_block<display_info_record> record;
    if (record.allocate(memory_type::acpi_reclaim) != EFI_SUCCESS)
        return nullptr;
    *record = {};
    if (install_configuration_table(DISPLAY_INFO_TABLE_GUID, record.get()) != EFI_SUCCESS)
        return nullptr;
    return record.hand_to_caller();
}

void remove_display_info_table(display_info_record* record) {
    if (record == nullptr)
        return;
    remove_configuration_table(DISPLAY_INFO_TABLE_GUID);
    (void)boot_services().free_pool(record);
}

void fill_display_info(display_info_record& record, const efi_graphics_output_mode& mode) {
    const efi_graphics_mode_information& info = *mode.info;
    record.display_type = DISPLAY_TYPE_FIRMWARE_FRAMEBUFFER;
    record.page_count = 1;
    record.screen_width = static_cast<std::uint16_t>(info.horizontal_resolution);
    record.screen_height = static_cast<std::uint16_t>(info.vertical_resolution);
    record.framebuffer_base_low = static_cast<std::uint32_t>(mode.frame_buffer_base);
    record.framebuffer_base_high = static_cast<std::uint32_t>(mode.frame_buffer_base >> 32);
    record.display_flags = DISPLAY_IS_DESCRIBED | (record.framebuffer_base_high != 0 ? DISPLAY_IS_ABOVE_4_GIB : 0);

    const efi_pixel_bitmask masks = channel_masks(info);
    mask_position_and_width(masks.red, record.red_position, record.red_width);
    mask_position_and_width(masks.green, record.green_position, record.green_width);
    mask_position_and_width(masks.blue, record.blue_position, record.blue_width);
    mask_position_and_width(masks.reserved, record.reserved_position, record.reserved_width);
    record.bits_per_pixel =
        static_cast<std::uint16_t>(record.red_width + record.green_width + record.blue_width + record.reserved_width);
    record.bytes_per_line = static_cast<std::uint16_t>(info.pixels_per_scan_line * record.bits_per_pixel / 8);
    record.framebuffer_size = std::uint32_t{record.bytes_per_line} * record.screen_height;
}

} // namespace orvex
