// Just enough UEFI to start the image with the MMU off, and on any processor, which real firmware will not do.
// It frees nothing and checks nothing; the fake firmware on the host keeps the accounts.

#include "tests/probe/bare_firmware.h"

#include "support/address.h"
#include "support/bytes.h"
#include "tests/probe/semihosting.h"
#include "uefi/loaded_image.h"
#include "uefi/rng.h"
#include "uefi/system_table.h"
#include "uefi_stub/kernel_tables.h"

#include <algorithm>
#include <cstring>

namespace probe {
namespace {

using namespace orvex;

// Counted from the start of the image. It fits a PE signature at 0x40: 4 bytes of signature, 20 of
// file header and 16 into the optional header make 0x68.
constexpr std::size_t PE_ENTRY_POINT_FIELD = 0x68;

// The free region is 0x4000 pages of 4 KiB, or 64 MiB, and ends at 0x44200000, below the image.
// The single runtime page gives the image something to map virtually.
constexpr std::array<efi_memory_descriptor, 2> MEMORY_MAP{{
    {memory_type::conventional, BARE_FREE_MEMORY, 0, 0x4000, 0},
    {memory_type::loader_data, BARE_RUNTIME_REGION, 0, 1, EFI_MEMORY_RUNTIME},
}};

// At an odd address, as they can be inside a boot option.
alignas(4) constexpr std::array<std::uint8_t, 9> LOAD_OPTIONS{0, 'b', 0, 'a', 0, 'r', 0, 'e', 0};

efi_system_table table;
efi_boot_services boot;
efi_runtime_services runtime;
efi_simple_text_output_protocol console;
efi_loaded_image_protocol image;
efi_rng_protocol rng;
std::array<efi_configuration_table, 8> tables;
std::uint32_t next_pool_block = BARE_POOL;
std::uint32_t last_pages = BARE_IMAGE;

// The parameter types are deduced from the table's slot, and a lambda without captures converts to
// a plain function pointer, so one template fits services of different signatures.
template <efi_status STATUS, typename... arguments>
void always(efi_status (*&service)(arguments...)) {
    service = [](arguments...) { return STATUS; };
}

efi_status allocate_pages(allocate_type how, memory_type /*type*/, efi_uintn pages, std::uint64_t* address) {
    // Blocks are stacked downwards from the image, whatever limit the caller put into *address: a
    // first request for 3 pages gets 0x45FFD000. For other kinds of request *address stays as the
    // caller set it.
    if (how == allocate_type::max_address)
        *address = last_pages -= pages * EFI_PAGE_SIZE;
    return EFI_SUCCESS;
}

efi_status allocate_pool(memory_type /*type*/, efi_uintn size, void** block) {
    *block = pointer_to<void>(next_pool_block);
    // BARE_POOL is a multiple of 8, and rounding keeps later blocks so, as UEFI promises for its
    // pool. A request for 13 bytes moves the next block by 16.
    next_pool_block += round_up(size, 8);
    return EFI_SUCCESS;
}

efi_status get_memory_map(efi_uintn* size, void* descriptors, efi_uintn* /*key*/, efi_uintn* descriptor_size,
                          std::uint32_t* version) {
    *size = sizeof MEMORY_MAP;
    *descriptor_size = sizeof MEMORY_MAP[0];
    *version = 1;
    // A caller first asks with a null buffer to learn the size, then calls again for the
    // descriptors. *size is written but not read, so the buffer must hold the whole map.
    if (descriptors == nullptr)
        return EFI_BUFFER_TOO_SMALL;
    std::memcpy(descriptors, MEMORY_MAP.data(), sizeof MEMORY_MAP);
    return EFI_SUCCESS;
}

efi_status handle_protocol(efi_handle /*handle*/, const efi_guid* /*protocol*/, void** interface) {
    *interface = &image;
    return EFI_SUCCESS;
}

efi_status locate_protocol(const efi_guid* protocol, void* /*registration*/, void** interface) {
    *interface = &rng;
    // The interface is filled in for other protocols too, so the caller has to go by the status.
    return *protocol == EFI_RNG_PROTOCOL_GUID ? EFI_SUCCESS : EFI_NOT_FOUND;
}

efi_status install_configuration_table(const efi_guid* guid, void* record) {
    std::size_t index = 0;
    // Stops at the entry with the same GUID, or one past the last if there is none, so a table is
    // replaced rather than listed twice.
    while (index < table.number_of_table_entries && tables[index].vendor_guid != *guid)
        ++index;
    tables[index] = {*guid, record};
    // With 2 entries, replacing the first keeps the count at max(2, 1) = 2, while appending at
    // index 2 raises it to 3.
    table.number_of_table_entries = std::max<efi_uintn>(table.number_of_table_entries, index + 1);
    return EFI_SUCCESS;
}

efi_status output_string(efi_simple_text_output_protocol* /*self*/, const char16_t* text) {
    for (; *text != 0; ++text)
        print(std::array{static_cast<char>(*text), '\0'}.data());
    return EFI_SUCCESS;
}

void fill_tables() {
    boot.allocate_pages = allocate_pages;
    boot.allocate_pool = allocate_pool;
    boot.get_memory_map = get_memory_map;
    boot.handle_protocol = handle_protocol;
    boot.locate_protocol = locate_protocol;
    boot.install_configuration_table = install_configuration_table;
    always<EFI_SUCCESS>(boot.free_pages);
    always<EFI_SUCCESS>(boot.free_pool);
    always<EFI_SUCCESS>(boot.exit_boot_services);
    always<EFI_SUCCESS>(runtime.set_virtual_address_map);
    always<EFI_SUCCESS>(rng.get_rng);
    // These lookups must not claim success, as they fill in no result that the image could use.
    always<EFI_NOT_FOUND>(boot.locate_handle);
    always<EFI_NOT_FOUND>(boot.locate_device_path);
    always<EFI_NOT_FOUND>(runtime.get_variable);
    console.output_string = output_string;
    // The array is aligned to 4, so element 1 has an odd address. The 8 bytes from there are
    // "bare" in UTF-16, without a terminating zero.
    image.load_options = &LOAD_OPTIONS[1];
    image.load_options_size = LOAD_OPTIONS.size() - 1;

    table.header.signature = EFI_SYSTEM_TABLE_SIGNATURE;
    table.con_out = &console;
    table.boot_services = &boot;
    table.runtime_services = &runtime;
    table.configuration_table = tables.data();
    // A test has to write the seed and the tree into RAM before the start. A zero in the first
    // field that is checked keeps the table out of the list.
    if (auto* const seed = pointer_to<seed_table>(BARE_EARLIER_SEED); seed->seed_size != 0)
        (void)install_configuration_table(&SEED_TABLE_GUID, seed);
    if (auto* const tree = pointer_to<std::uint32_t>(BARE_DEVICE_TREE); *tree != 0)
        (void)install_configuration_table(&EFI_DTB_TABLE_GUID, tree);
}

} // namespace

extern "C" [[noreturn]] void bare_firmware_main() {
    fill_tables();
    // The header holds the entry point relative to the image's base, hence the addition.
    const std::uint32_t entry = BARE_IMAGE + load_le32(pointer_to<std::uint8_t>(BARE_IMAGE + PE_ENTRY_POINT_FIELD));
    const efi_status status = pointer_to<efi_status(efi_handle, efi_system_table*)>(entry)(&image, &table);
    // Reached only if the image gives up and returns; a kernel that takes over does not come back
    // here.
    print("firmware: the image returned ");
    print_hex(status);
    print("\n");
    end_emulation();
}

} // namespace probe
