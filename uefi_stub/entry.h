#pragma once

#include "uefi/system_table.h"

namespace orvex {

// The UEFI application, reached through pe_entry. Returns only when the boot fails.
extern "C" efi_status firmware_entry(efi_handle image_handle, efi_system_table* table);

} // namespace orvex
