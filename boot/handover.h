#pragma once

#include <cstdint>

namespace orvex {

// Unpacks the kernel to `kernel_address` and starts it with this device tree. Boot services must have ended.
extern "C" [[noreturn]] void uefi_handover_entry(std::uint32_t kernel_address, std::uint32_t tree_address,
                                                 std::uint32_t tree_size);

} // namespace orvex
