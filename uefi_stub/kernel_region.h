#pragma once

#include "uefi/base.h"

namespace orvex {

struct kernel_region {
    std::uint32_t image_addr; // where the kernel is unpacked and entered
    std::uint32_t image_size; // of a separate allocation there; there never is one
    std::uint32_t reserve_addr;
    std::uint32_t reserve_size;
};

// Sets aside 32 MiB for the kernel and the page table below it. Prints its own error.
efi_status reserve_kernel_region(kernel_region& region);

} // namespace orvex
