// The virtual addresses at which the kernel is to keep the firmware's runtime regions.
#pragma once

#include "uefi_stub/memory_map.h"
#include "uefi_stub/pool_block.h"

namespace orvex {

constexpr std::uint32_t RUNTIME_VIRTUAL_BASE = 0x2000'0000;

// Allocates `shape.map_size` bytes: room for as many runtime descriptors as the map now has of all kinds.
efi_status alloc_runtime_map_buffer(pool_block<std::uint8_t>& runtime_map_buffer, memory_map_shape& shape);

// Sets the virtual address of each runtime descriptor in `map`, and copies those `count` descriptors to `runtime_map`.
// With flag_novamap the addresses are the physical ones and nothing is copied. False if the copies do not fit.
[[nodiscard]] bool assign_runtime_virtual_addresses(memory_map_record& map, byte_span runtime_map,
                                                    std::uint32_t& count);

// Tells the firmware, after boot services have ended. If it refuses, the addresses in `map` become all ones.
void switch_to_virtual_map(memory_map_record& map, byte_span runtime_map, std::uint32_t count,
                           const memory_map_shape& shape);

} // namespace orvex
