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

constexpr efi_guid ORVEX_EFI_INITRD_MEDIA_GUID = make_guid(0x5568e427, 0x68fc, 0x4f3d, 0xac74, 0xca555231cc68);

struct initrd_table {
    std::uint32_t base;
    std::uint32_t size;
};
static_assert(sizeof(initrd_table) == 8);

constexpr efi_guid SEED_TABLE_GUID = make_guid(0x1ce1e5bc, 0x7ceb, 0x42f2, 0x81e5, 0x8aadf180f57b);

// The seed_bytes follow.
struct seed_table {
    std::uint32_t seed_size;
};
static_assert(sizeof(seed_table) == 4);

constexpr efi_guid MEASUREMENT_LOG_TABLE_GUID = make_guid(0xb7799cb0, 0xeca2, 0x4943, 0x9667, 0x1fae07b747fa);

// The log_bytes follow, and then MEASUREMENT_LOG_PADDING zeros.
struct [[gnu::packed]] measurement_log_table {
    std::uint32_t log_size;
    std::uint32_t final_events_size; // this much of the firmware's final events is in the log already
    std::uint8_t log_format;
};
static_assert(sizeof(measurement_log_table) == 9);
constexpr std::uint32_t MEASUREMENT_LOG_PADDING = 3;

constexpr efi_guid DISPLAY_INFO_TABLE_GUID = make_guid(0xe03fc20a, 0x85dc, 0x406e, 0xb90e, 0x4ab502371d95);

constexpr std::uint8_t DISPLAY_TYPE_FIRMWARE_FRAMEBUFFER = 0x70;
constexpr std::uint32_t DISPLAY_IS_DESCRIBED = 1;
constexpr std::uint32_t DISPLAY_IS_ABOVE_4_GIB = 2;

struct [[gnu::packed]] display_info_record {
    std::array<std::uint8_t, 15> zero_0;
    std::uint8_t display_type;
    std::uint16_t zero_16;
    std::uint16_t screen_width;
    std::uint16_t screen_height;
    std::uint16_t bits_per_pixel;
    std::uint32_t framebuffer_base_low;
    std::uint32_t framebuffer_size;
    std::uint32_t zero_32;
    std::uint16_t bytes_per_line;
    std::uint8_t red_width;
    std::uint8_t red_position;
    std::uint8_t green_width;
    std::uint8_t green_position;
    std::uint8_t blue_width;
    std::uint8_t blue_position;
    std::uint8_t reserved_width;
    std::uint8_t reserved_position;
    std::uint32_t zero_46;
    std::uint16_t page_count;
    std::uint16_t zero_52;
    std::uint32_t display_flags;
    std::uint32_t framebuffer_base_high;
    std::uint16_t zero_62;
};
static_assert(offsetof(display_info_record, screen_width) == 18 && offsetof(display_info_record, red_width) == 38);
static_assert(offsetof(display_info_record, display_flags) == 54 && sizeof(display_info_record) == 64);

} // namespace orvex
