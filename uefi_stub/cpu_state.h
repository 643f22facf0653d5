#pragma once

#include "uefi/base.h"

namespace orvex {

// Records for the kernel how the firmware entered us, and refuses a processor without LPAE. Prints its own errors.
efi_status check_cpu_and_record_state();

// Completes the record of a successful check. Calls no firmware service.
void refresh_cpu_state();

} // namespace orvex
