#pragma once

#include "uefi/loaded_image.h"

namespace orvex {

// Builds the kernel's device tree, leaves boot services and starts the kernel at `image_addr`. Returns only when that
// fails, having said why and freed what it allocated, save a memory map that ExitBootServices has been tried with.
efi_status finish_device_tree_and_boot(efi_handle image_handle, const efi_loaded_image_protocol& image,
                                       std::uint32_t image_addr, const char* command_line);

} // namespace orvex
