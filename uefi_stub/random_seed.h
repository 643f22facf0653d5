#pragma once

#include "uefi/base.h"

namespace orvex {

// Gathers a seed for the kernel from the firmware's generator, the variable "RandomSeed" (which it uses up) and the
// table of an earlier loader (which it replaces). It leaves no other copy of any byte that it has read.
efi_status install_random_seed_table();

// Fills the buffer by the firmware's default algorithm. The boot itself does not need it.
efi_status read_rng_bytes(std::uint32_t size, std::uint8_t* buffer);

} // namespace orvex
