#pragma once

#include "uefi_stub/kernel_tables.h"

namespace orvex {

// Chooses a graphics output, sets the mode that graphics_request asks for if it can, and describes the framebuffer.
// `handles_size` is what probing for `protocol` reported. On failure the record has not been filled.
efi_status configure_framebuffer(display_info_record& record, const efi_guid& protocol, efi_uintn handles_size);

} // namespace orvex
