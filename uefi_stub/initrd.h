#pragma once

#include "uefi/loaded_image.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex {

// Loads the initial RAM disk from the firmware's provider or, without one, from the files of "initrd=", and describes
// it to the kernel. Having none is a success. `image` and `installed_table` may be null. Prints its own errors.
efi_status fetch_initrd(const efi_loaded_image_protocol* image, std::uint32_t preferred_max_address,
                        std::uint32_t max_address, initrd_table** installed_table);

// The highest address that a kernel at `image_addr` is sure to have mapped early on.
std::uint32_t initrd_max_address(std::uint32_t image_addr);

} // namespace orvex
