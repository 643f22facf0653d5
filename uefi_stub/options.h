// The parameters of the command line that the stub itself honours.
#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr std::uint32_t LONGEST_COMMAND_LINE = 1023;

struct option_flags {
    bool flag_noinitrd = false;
    bool flag_novamap = false;
    bool flag_disable_early_pci_dma = false;

    // Accepted and stored, without effect on the boot.
    bool flag_nokaslr = true;
    bool flag_nochunk = false;
    bool flag_cleared_by_efi = false;
};

extern option_flags boot_option_flags;

inline bool flag_cleared_by_efi_inverse() {
    return !boot_option_flags.flag_cleared_by_efi;
}

// Sets boot_option_flags, console_log_level and graphics_request. Fails only for want of memory.
efi_status parse_boot_options(const char* command_line);

// Cuts the parameter at `position` out of its text, in place and without its outer quotes. `value` is what follows
// the first "=", or null. Returns where the next parameter starts.
char* split_next_param(char* position, const char*& parameter, const char*& value);

} // namespace orvex
