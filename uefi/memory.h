#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr std::uint32_t EFI_PAGE_SIZE = 0x1000;

enum class memory_type : std::uint32_t {
    loader_data = 2,
    conventional = 7,
    acpi_reclaim = 9,
};

enum class allocate_type : std::uint32_t {
    max_address = 1,
    address = 2,
};

constexpr std::uint64_t EFI_MEMORY_XP = 0x4000;
constexpr std::uint64_t EFI_MEMORY_RO = 0x2'0000;
constexpr std::uint64_t EFI_MEMORY_HOT_PLUGGABLE = 0x10'0000;
constexpr std::uint64_t EFI_MEMORY_RUNTIME = std::uint64_t{1} << 63;

// The firmware's own may be longer: walk a map by the size that it reports.
struct efi_memory_descriptor {
    memory_type type;
    std::uint64_t physical_start;
    std::uint64_t virtual_start;
    std::uint64_t number_of_pages;
    std::uint64_t attribute;
};
static_assert(offsetof(efi_memory_descriptor, physical_start) == 8 && sizeof(efi_memory_descriptor) == 40);

constexpr efi_guid EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID = make_guid(0xf4560cf6, 0x40ec, 0x4b4a, 0xa192, 0xbf1d57d0b189);

struct efi_memory_attribute_protocol {
    using change = efi_status (*)(efi_memory_attribute_protocol* self, std::uint64_t base, std::uint64_t size,
                                  std::uint64_t attributes);

    efi_status (*get_memory_attributes)(efi_memory_attribute_protocol* self, std::uint64_t base, std::uint64_t size,
                                        std::uint64_t* attributes);
    change set_memory_attributes;
    change clear_memory_attributes;
};
static_assert(on_target(offsetof(efi_memory_attribute_protocol, clear_memory_attributes) == 8));

} // namespace orvex
