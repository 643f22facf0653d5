/*
 * Follows the trail that the UEFI stub leaves in the device tree: properties of "/chosen" lead to
 * the system table and the memory map, and the system table leads to the configuration tables,
 * whose known records are reported one by one. The pointer to those tables may be virtual, so it
 * is first translated through the memory map. Bridges on PCI bus 0 are reported at the end.
 */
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
    // Cells are big-endian, so the last 4 bytes of a 64-bit value are its low half: 00000000
    // 4F001000 gives 0x4F001000.
    return value.empty() ? 0 : load_be32(value.last(4).data());
}

// Once it has been given its virtual map, the firmware's own pointers are virtual.
std::uint32_t physical_address(const std::uint8_t* tree, std::uint32_t address) {
    const std::uint32_t start = chosen_number(tree, "orvex,uefi-mmap-start");
    const std::uint32_t end = start + chosen_number(tree, "orvex,uefi-mmap-size");
    // The step comes from the tree and not from sizeof, because firmware may use descriptors
    // longer than the structure. Without a map, start equals end and the loop does not run.
    for (std::uint32_t next = start; next < end; next += chosen_number(tree, "orvex,uefi-mmap-desc-size")) {
        const auto& region = *pointer_to<const efi_memory_descriptor>(next);
        // In 64 bits an address below the region wraps to a huge offset, so the one comparison
        // below checks both ends. With virtual start 0x50000000 and physical start 0x47201000,
        // 0x50000010 becomes 0x47201010.
        const std::uint64_t offset = address - region.virtual_start;
        if ((region.attribute & EFI_MEMORY_RUNTIME) != 0 && offset < region.number_of_pages * EFI_PAGE_SIZE)
            return static_cast<std::uint32_t>(region.physical_start + offset);
    }
    // No runtime region holds the address, so it is taken to be physical already.
    return address;
}

void report_table(const efi_configuration_table& entry) {
    const efi_guid& guid = entry.vendor_guid;
    // Unlike the pointer to the array, the pointers to the records are used as they stand, without
    // translation. Tables with other GUIDs are passed over.
    const std::uint32_t address = address_of(entry.vendor_table);
    if (guid == HANDOVER_MEMORY_MAP_TABLE_GUID)
        report("memory map size", pointer_to<memory_map_record>(address)->map_size);
    else if (guid == CPU_ENTRY_STATE_TABLE_GUID)
        report("cpsr under the firmware", pointer_to<cpu_state_record>(address)->at_entry.cpsr);
    else if (guid == MEMRESERVE_TABLE_GUID)
        report("memory reservation record", address);
    else if (guid == ORVEX_EFI_INITRD_MEDIA_GUID)
        report("RAM disk size", pointer_to<initrd_table>(address)->size);
    else if (guid == DISPLAY_INFO_TABLE_GUID)
        report("framebuffer", pointer_to<display_info_record>(address)->framebuffer_base_low);
    else if (guid == SEED_TABLE_GUID)
        report("seed size", pointer_to<seed_table>(address)->seed_size);
    else if (guid == MEASUREMENT_LOG_TABLE_GUID)
        report("event log size", pointer_to<measurement_log_table>(address)->log_size);
}

// Looks at bus 0 through the host bridge's window of configuration space.
void report_pci_bridges(const std::uint8_t* tree) {
    constexpr std::uint32_t DEVICES = 32, DEVICE_STRIDE = 0x8000, COMMAND = 0x04, CLASS = 0x0A, BRIDGE = 0x0604;
    const byte_view window = find_property(tree, "pcie", "reg");
    // The first cell is the high half of the window's address. If it is not 0, the window lies
    // above 4 GiB, out of reach of a 32-bit pointer.
    if (window.empty() || load_be32(window.data()) != 0)
        return;
    for (std::uint32_t device = 0; device < DEVICES; ++device) {
        // The second cell is the low half. A device has 8 functions of 4 KiB each, so device 2
        // lies 0x10000 into the window; only function 0 is looked at.
        const std::uint32_t registers = load_be32(&window[4]) + device * DEVICE_STRIDE;
        // An absent device reads as all ones, 0xFFFF, which does not match. The volatile 16-bit
        // access keeps the read at the register's width.
        if (*pointer_to<volatile std::uint16_t>(registers + CLASS) == BRIDGE)
            report("PCI bridge command", *pointer_to<volatile std::uint16_t>(registers + COMMAND));
    }
}

} // namespace

void report_uefi_handover(const std::uint8_t* tree) {
    const auto* const table = pointer_to<const efi_system_table>(chosen_number(tree, "orvex,uefi-system-table"));
    // A missing property reads as 0 and so gives a null pointer: the stub did not run.
    if (table == nullptr)
        return;
    report("system table", address_of(table));
    const std::uint32_t entries = physical_address(tree, address_of(table->configuration_table));
    report("configuration tables", entries);
    for (const auto& entry : std::span{pointer_to<efi_configuration_table>(entries), table->number_of_table_entries})
        report_table(entry);
    report_pci_bridges(tree);
}

} // namespace probe
