#include "uefi_stub/memory_map.h"

#include "uefi_stub/pool_block.h"

namespace orvex {
namespace {

// Allocating the record can itself lengthen the map, and so can the firmware before the map is read again.
constexpr std::uint32_t SPARE_DESCRIPTORS = 32;

} // namespace

efi_status probe_memory_map(memory_map_shape& shape) {
    shape = {};
    efi_uintn key = 0;
    const efi_status status = boot_services().get_memory_map(&shape.map_size, nullptr, &key, &shape.descriptor_size,
                                                             &shape.descriptor_version);
    return status == EFI_BUFFER_TOO_SMALL ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

efi_status read_memory_map(memory_map_record& record) {
    record.map_size = record.buffer_size;
    return boot_services().get_memory_map(&record.map_size, bytes_behind(&record), &record.map_key,
                                          &record.descriptor_size, &record.descriptor_version);
}

efi_status fetch_memory_map(memory_map_record*& record, bool install) {
    memory_map_shape shape;
    if (const auto status = probe_memory_map(shape); status != EFI_SUCCESS)
        return status;
    const std::uint32_t capacity = shape.map_size + SPARE_DESCRIPTORS * shape.descriptor_size;

    pool_block<memory_map_record> block;
    const memory_type type = install ? memory_type::acpi_reclaim : memory_type::loader_data;
    if (const auto status = block.allocate(type, std::uint64_t{sizeof *block} + capacity); status != EFI_SUCCESS)
        return status;
    block->buffer_size = capacity;

    // Installing may allocate, which would make the map stale, so it comes before the reading.
    if (install) {
        const auto status = install_configuration_table(HANDOVER_MEMORY_MAP_TABLE_GUID, block.get());
        if (status != EFI_SUCCESS)
            return status;
    }
    if (const auto status = read_memory_map(*block); status != EFI_SUCCESS) {
        if (install)
            remove_configuration_table(HANDOVER_MEMORY_MAP_TABLE_GUID);
        return status;
    }
    record = block.hand_to_caller();
    return EFI_SUCCESS;
}

} // namespace orvex
