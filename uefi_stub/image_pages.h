// Moving and protecting an image in the firmware's memory. The boot itself needs neither.
#pragma once

#include "uefi/base.h"

namespace orvex {

// Copies an image into `allocation_size` bytes of new pages, at the preferred address if that is free, and stores
// their address in place of the old one. The old pages stay allocated.
efi_status copy_image_to_new_pages(std::uint32_t* image_address, std::uint32_t image_size,
                                   std::uint32_t allocation_size, std::uint32_t preferred_address,
                                   std::uint32_t alignment, std::uint32_t lowest_address);

// Makes the code at an image's start read-only and executable, and the rest not executable, if the firmware can.
void protect_image_regions(std::uint32_t image_base, std::uint32_t image_size, std::uint32_t code_size);

} // namespace orvex
