#pragma once

#include "uefi/base.h"

namespace orvex {

enum class tagged_event : std::uint32_t {
    initrd = 0,
    load_options = 1,
};

// Measures the data into PCR 9. EFI_UNSUPPORTED, silently, when the firmware measures nothing; else warns on failure.
efi_status log_tagged_measurement(std::uint32_t address, std::uint32_t size, tagged_event event);

} // namespace orvex
