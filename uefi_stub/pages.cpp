#include "uefi_stub/pages.h"

#include "uefi_stub/memory_map.h"
#include "uefi_stub/pool_block.h"

#include <algorithm>
#include <optional>

namespace orvex {
namespace {

constexpr std::uint32_t LARGEST_SIZE = round_down(ANY_ADDRESS, EFI_PAGE_SIZE);

efi_status allocate_pages(allocate_type how, std::uint32_t size, std::uint64_t& address) {
    if (size > LARGEST_SIZE)
        return EFI_OUT_OF_RESOURCES;
    return boot_services().allocate_pages(how, memory_type::loader_data, page_count(size), &address);
}

std::optional<std::uint32_t> place_in_range(const efi_memory_descriptor& range, std::uint32_t size,
                                            std::uint32_t alignment, std::uint32_t lowest_address) {
    if (range.type != memory_type::conventional || (range.attribute & EFI_MEMORY_HOT_PLUGGABLE) != 0 ||
        range.physical_start >= ADDRESS_SPACE_SIZE)
        return std::nullopt;

    const std::uint64_t start = round_up(std::max<std::uint64_t>(range.physical_start, lowest_address), alignment);
    const std::uint64_t end = start + std::uint64_t{page_count(size)} * EFI_PAGE_SIZE;
    const std::uint64_t range_end = range.physical_start + range.number_of_pages * EFI_PAGE_SIZE;
    if (start >= ADDRESS_SPACE_SIZE || end > std::min(range_end, ADDRESS_SPACE_SIZE))
        return std::nullopt;
    return static_cast<std::uint32_t>(start);
}

} // namespace

efi_status alloc_pages_below(std::uint32_t size, std::uint32_t& address, std::uint32_t highest_address) {
    const std::uint64_t end = round_down(std::uint64_t{highest_address} + 1, EFI_PAGE_SIZE);
    if (end == 0)
        return EFI_OUT_OF_RESOURCES;
    std::uint64_t place = end - 1;
    const efi_status status = allocate_pages(allocate_type::max_address, size, place);
    if (status == EFI_SUCCESS)
        address = static_cast<std::uint32_t>(place);
    return status;
}

efi_status alloc_pages_at(std::uint32_t size, std::uint32_t address) {
    std::uint64_t place = address;
    return allocate_pages(allocate_type::address, size, place);
}

efi_status alloc_lowest_fit(std::uint32_t size, std::uint32_t alignment, std::uint32_t& address,
                            std::uint32_t lowest_address) {
    if (size > LARGEST_SIZE)
        return EFI_OUT_OF_RESOURCES;
    memory_map_record* record = nullptr;
    if (const auto status = fetch_memory_map(record, /*install=*/false); status != EFI_SUCCESS)
        return status;
    const pool_block map(record);

    for (const efi_memory_descriptor& range : memory_descriptors(*map)) {
        const auto start = place_in_range(range, size, std::max(alignment, EFI_PAGE_SIZE), lowest_address);
        if (start && alloc_pages_at(size, *start) == EFI_SUCCESS) {
            address = *start;
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

void release_pages(std::uint32_t size, std::uint32_t address) {
    if (size != 0)
        (void)boot_services().free_pages(address, page_count(size));
}

} // namespace orvex
