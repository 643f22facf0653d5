// The device tree that the kernel receives.
#pragma once

#include "support/bytes.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex {

// The tree in the firmware's configuration table, or null. One with a bad header is reported and ignored.
const std::uint8_t* find_firmware_device_tree(std::uint32_t& size);

std::uint32_t device_tree_size(const void* tree);

// Builds the tree in `buffer` from `source`, or from nothing if that is empty: without memory reservations, and with
// the command line, the system table and room for the memory map in "/chosen".
[[nodiscard]] bool build_device_tree(byte_view source, byte_span buffer, const char* command_line);

// Fills that room in. Moves nothing and calls no firmware service.
[[nodiscard]] bool describe_memory_map(void* tree, const memory_map_record& map);

} // namespace orvex
