// The table that describes the firmware's framebuffer to the kernel.
#pragma once

#include "uefi/graphics.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex {

// Installs a record of zeros. Null, without a message, if that fails.
display_info_record* create_display_info_table();

// Takes the table back and frees it. Null does nothing.
void remove_display_info_table(display_info_record* record);

void fill_display_info(display_info_record& record, const efi_graphics_output_mode& mode);

} // namespace orvex
