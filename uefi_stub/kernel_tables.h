// The configuration tables that the kernel receives. All are little-endian, and their layouts are a contract.
#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr efi_guid HANDOVER_MEMORY_MAP_TABLE_GUID = make_guid(0x800f683f, 0xd08b, 0x423a, 0xa293, 0x965c3c6fe2b4);

// `buffer_size` bytes follow, of which the first `map_size` hold the firmware's descriptors.
struct memory_map_record {
    std::uint32_t map_size;
    std::uint32_t descriptor_size;
    std::uint32_t descriptor_version;
    std::uint32_t map_key;
    std::uint32_t buffer_size;
    std::uint32_t reserved;
};
static_assert(sizeof(memory_map_record) == 24);

constexpr efi_guid CPU_ENTRY_STATE_TABLE_GUID = make_guid(0xef79e4aa, 0x3c3d, 0x4989, 0xb902, 0x07a943e550d2);

struct cpu_state {
    std::uint32_t cpsr;
    std::uint32_t control; // HSCTLR in hypervisor mode, else SCTLR
};

struct cpu_state_record {
    cpu_state at_entry;
    cpu_state at_handover;
};
static_assert(sizeof(cpu_state_record) == 16);

constexpr efi_guid MEMRESERVE_TABLE_GUID = make_guid(0x888eb0c6, 0x8ede, 0x4ff5, 0xa8f0, 0x9aee5cb977c2);

// Handed over all zero, for the kernel to fill.
struct memreserve_record {
    std::uint32_t first;
    std::uint32_t second;
    std::uint64_t third;
};
static_assert(sizeof(memreserve_record) == 16);

} // namespace orvex
