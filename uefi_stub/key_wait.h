#pragma once

#include "uefi/console.h"

namespace orvex {

// EFI_TIMEOUT if no key came in time; EFI_UNSUPPORTED if the firmware has no console input.
efi_status wait_key_or_timeout(std::uint32_t microseconds, efi_input_key& key);

} // namespace orvex
