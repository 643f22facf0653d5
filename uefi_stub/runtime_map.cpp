#include "uefi_stub/runtime_map.h"

#include "support/address.h"
#include "uefi_stub/options.h"

#include <cstring>

namespace orvex {
namespace {

// A region keeps its offset within a small block, so that the kernel can map it with pages of up to that size, and one
// that fills a large block gets one.
constexpr std::uint32_t SMALL_BLOCK = 0x1'0000;
constexpr std::uint32_t LARGE_BLOCK = 0x20'0000;

constexpr std::uint64_t NOT_MAPPED = UINT64_MAX;

bool is_runtime(const efi_memory_descriptor& region) {
    return (region.attribute & EFI_MEMORY_RUNTIME) != 0;
}

std::uint64_t take_virtual_address(const efi_memory_descriptor& region, std::uint64_t& cursor) {
    const std::uint64_t offset = region.physical_start % SMALL_BLOCK;
    const std::uint64_t span = region.number_of_pages * EFI_PAGE_SIZE + offset;
    const bool is_large = region.physical_start % LARGE_BLOCK == 0 && span >= LARGE_BLOCK;
    const std::uint64_t block = round_up(cursor, is_large ? LARGE_BLOCK : SMALL_BLOCK);
    cursor = block + span;
    return block + offset;
}

} // namespace

efi_status alloc_runtime_map_buffer(pool_block<std::uint8_t>& runtime_map_buffer, memory_map_shape& shape) {
    if (const auto status = probe_memory_map(shape); status != EFI_SUCCESS)
        return status;
    return runtime_map_buffer.allocate(memory_type::loader_data, shape.map_size);
}

bool assign_runtime_virtual_addresses(memory_map_record& map, byte_span runtime_map, std::uint32_t& count) {
    count = 0;
    std::uint64_t cursor = RUNTIME_VIRTUAL_BASE;
    for (efi_memory_descriptor& region : memory_descriptors(map)) {
        if (!is_runtime(region))
            continue;
        if (boot_option_flags.flag_novamap) {
            region.virtual_start = region.physical_start;
            continue;
        }
        if (runtime_map.size() < map.descriptor_size)
            return false;
        region.virtual_start = take_virtual_address(region, cursor);
        std::memcpy(runtime_map.data(), &region, map.descriptor_size);
        runtime_map = runtime_map.subspan(map.descriptor_size);
        ++count;
    }
    return true;
}

void switch_to_virtual_map(memory_map_record& map, byte_span runtime_map, std::uint32_t count,
                           const memory_map_shape& shape) {
    if (runtime_services().set_virtual_address_map(count * shape.descriptor_size, shape.descriptor_size,
                                                   shape.descriptor_version, runtime_map.data()) == EFI_SUCCESS)
        return;
    for (efi_memory_descriptor& region : memory_descriptors(map)) {
        if (is_runtime(region))
            region.virtual_start = NOT_MAPPED;
    }
}

} // namespace orvex
