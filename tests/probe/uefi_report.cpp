#include "tests/probe/uefi_report.h"

#include "support/address.h"
#include "tests/probe/report.h"
#include "tests/probe/tree_reader.h"
#include "uefi/system_table.h"
#include "uefi_stub/kernel_tables.h"

namespace probe {
namespace {

using namespace orvex;

// The last cell of a property of "/chosen"; 0 if there is none.
std::uint32_t chosen_number(const std::uint8_t* tree, std::string_view name) {
    const byte_view value = find_property(tree, "chosen", name);
    return value.empty() ? 0 : load_be32(value.last(4).data());
}

// Once it has been given its virtual map, the firmware's own pointers are virtual.
std::uint32_t physical_address(const std::uint8_t* tree, std::uint32_t address) {
    const std::uint32_t start = chosen_number(tree, "orvex,uefi-mmap-start");
    const std::uint32_t end = start + chosen_number(tree, "orvex,uefi-mmap-size");
    for (std::uint32_t next = start; next < end; next += chosen_number(tree, "orvex,uefi-mmap-desc-size")) {
        const auto& region = *pointer_to<const efi_memory_descriptor>(next);
        const std::uint64_t offset = address - region.virtual_start;
        if ((region.attribute & EFI_MEMORY_RUNTIME) != 0 && offset < region.number_of_pages * EFI_PAGE_SIZE)
            return static_cast<std::uint32_t>(region.physical_start + offset);
    }
    return address;
}

void report_table(const efi_configuration_table& entry) {
    const efi_guid& guid = entry.vendor_guid;
    const std::uint32_t address = address_of(entry.vendor_table);
    if (guid == HANDOVER_MEMORY_MAP_TABLE_GUID)
        report("memory map size", pointer_to<memory_map_record>(address)->map_size);
    else if (guid == CPU_ENTRY_STATE_TABLE_GUID)
        report("cpsr under the firmware", pointer_to<cpu_state_record>(address)->at_entry.cpsr);
    else if (guid == MEMRESERVE_TABLE_GUID)
        report("memory reservation record", address);
}

} // namespace

void report_uefi_handover(const std::uint8_t* tree) {
    const auto* const table = pointer_to<const efi_system_table>(chosen_number(tree, "orvex,uefi-system-table"));
    if (table == nullptr)
        return;
    report("system table", address_of(table));
    const std::uint32_t entries = physical_address(tree, address_of(table->configuration_table));
    report("configuration tables", entries);
    for (const auto& entry : std::span{pointer_to<efi_configuration_table>(entries), table->number_of_table_entries})
        report_table(entry);
}

} // namespace probe
