#include "uefi_stub/kernel_region.h"

#include "boot/image_layout.h"
#include "boot/payload.h"
#include "uefi_stub/console.h"
#include "uefi_stub/pages.h"

namespace orvex {
namespace {

constexpr std::uint32_t BASE_ALIGNMENT = 0x20'0000;

// Firmware often keeps a few pages at the start of RAM. Leaving them out lets the kernel have that base all the same.
constexpr std::uint32_t REGION_OFFSET = 0x3000;
constexpr std::uint32_t REGION_SIZE = 0x200'0000;
static_assert(REGION_OFFSET <= TEXT_OFFSET - PAGE_TABLE_SIZE, "the page table would lie outside the region");
static_assert(UEFI_KERNEL_ROOM == REGION_OFFSET + REGION_SIZE - TEXT_OFFSET);

// Holds the region wherever it starts.
constexpr std::uint32_t SEARCH_SIZE = REGION_SIZE + BASE_ALIGNMENT;

efi_status find_free_memory(std::uint32_t& free_start) {
    if (std::uint64_t{kernel_unpacked_size()} + kernel_bss_size() > UEFI_KERNEL_ROOM)
        return EFI_OUT_OF_RESOURCES;
    return alloc_lowest_fit(SEARCH_SIZE, EFI_PAGE_SIZE, free_start, 0);
}

} // namespace

efi_status reserve_kernel_region(kernel_region& region) {
    std::uint32_t free_start = 0;
    if (const auto status = find_free_memory(free_start); status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
        return status;
    }

    std::uint32_t kernel_base = round_down(free_start, BASE_ALIGNMENT);
    if (free_start > kernel_base + REGION_OFFSET) {
        kernel_base += BASE_ALIGNMENT;
        log_message(LEVEL_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", free_start, kernel_base);
    }
    region = {.image_addr = kernel_base + TEXT_OFFSET,
              .image_size = 0,
              .reserve_addr = kernel_base + REGION_OFFSET,
              .reserve_size = REGION_SIZE};

    const std::uint32_t spare_below = region.reserve_addr - free_start;
    release_pages(spare_below, free_start);
    release_pages(SEARCH_SIZE - REGION_SIZE - spare_below, region.reserve_addr + REGION_SIZE);

    log_message(LEVEL_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n", region.image_addr,
                region.reserve_addr);
    return EFI_SUCCESS;
}

} // namespace orvex
