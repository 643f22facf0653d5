#include "uefi_stub/device_tree.h"

#include "support/address.h"
#include "support/tree_check.h"
#include "uefi_stub/console.h"
#include "uefi_stub/stub.h"

#include <libfdt.h>

#include <cstring>

namespace orvex {
namespace {

constexpr int ROOT = 0;

constexpr const char* MAP_START = "orvex,uefi-mmap-start";
constexpr const char* MAP_SIZE = "orvex,uefi-mmap-size";
constexpr const char* DESCRIPTOR_SIZE = "orvex,uefi-mmap-desc-size";
constexpr const char* DESCRIPTOR_VERSION = "orvex,uefi-mmap-desc-ver";

// Editing also reads the memory reservations. libfdt loads them as words wherever they lie, and takes the error for a
// list without an end as a length to move.
bool is_safe_to_edit(const void* tree) {
    return is_safe_to_read(tree) && fdt_off_mem_rsvmap(tree) % sizeof(fdt32_t) == 0 && fdt_num_mem_rsv(tree) >= 0;
}

bool copy_tree(byte_view source, byte_span buffer) {
    if (fdt_check_header(source.data()) != 0) {
        log_message(LEVEL_ERROR "ERROR: Device Tree header not valid!\n");
        return false;
    }
    if (source.size() < device_tree_size(source.data())) {
        log_message(LEVEL_ERROR "ERROR: Truncated device tree! foo!\n");
        return false;
    }
    return is_safe_to_edit(source.data()) &&
           fdt_open_into(source.data(), buffer.data(), static_cast<int>(buffer.size())) == 0;
}

bool generate_tree(byte_span buffer) {
    void* const tree = buffer.data();
    if (fdt_create_empty_tree(tree, static_cast<int>(buffer.size())) != 0)
        return false;
    const int root = fdt_path_offset(tree, "/");
    (void)fdt_setprop_u32(tree, root, "#address-cells", 2);
    (void)fdt_setprop_u32(tree, root, "#size-cells", 2);
    return true;
}

// The memory map says what is reserved; the kernel must not have two accounts of it.
void remove_memory_reservations(void* tree) {
    for (int index = fdt_num_mem_rsv(tree) - 1; index >= 0; --index)
        (void)fdt_del_mem_rsv(tree, index);
}

// A node's own offset stays as it is when its properties change.
bool fill_chosen(void* tree, const char* command_line) {
    int chosen = fdt_subnode_offset(tree, ROOT, "chosen");
    if (chosen < 0)
        chosen = fdt_add_subnode(tree, ROOT, "chosen");
    if (chosen < 0)
        return false;

    const auto size = static_cast<int>(std::strlen(command_line) + 1);
    if (*command_line != '\0' && fdt_setprop(tree, chosen, "bootargs", command_line, size) != 0)
        return false;
    return fdt_setprop_u64(tree, chosen, "orvex,uefi-system-table", address_of(system_table)) == 0 &&
           fdt_setprop_u64(tree, chosen, MAP_START, UINT64_MAX) == 0 &&
           fdt_setprop_u32(tree, chosen, MAP_SIZE, UINT32_MAX) == 0 &&
           fdt_setprop_u32(tree, chosen, DESCRIPTOR_SIZE, UINT32_MAX) == 0 &&
           fdt_setprop_u32(tree, chosen, DESCRIPTOR_VERSION, UINT32_MAX) == 0;
}

} // namespace

std::uint32_t device_tree_size(const void* tree) {
    return load_be32(static_cast<const std::uint8_t*>(tree) + offsetof(fdt_header, totalsize));
}

const std::uint8_t* find_firmware_device_tree(std::uint32_t& size) {
    const auto* const tree = static_cast<const std::uint8_t*>(lookup_config_table(EFI_DTB_TABLE_GUID));
    if (tree == nullptr)
        return nullptr;
    if (fdt_check_header(tree) != 0) {
        log_message(LEVEL_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    size = device_tree_size(tree);
    return tree;
}

bool build_device_tree(byte_view source, byte_span buffer, const char* command_line) {
    if (!(source.empty() ? generate_tree(buffer) : copy_tree(source, buffer)))
        return false;
    remove_memory_reservations(buffer.data());
    if (!fill_chosen(buffer.data(), command_line))
        return false;
    (void)fdt_pack(buffer.data());
    return true;
}

bool describe_memory_map(void* tree, const memory_map_record& map) {
    const int chosen = fdt_path_offset(tree, "/chosen");
    return chosen >= 0 && fdt_setprop_inplace_u64(tree, chosen, MAP_START, address_of(bytes_behind(&map))) == 0 &&
           fdt_setprop_inplace_u32(tree, chosen, MAP_SIZE, map.map_size) == 0 &&
           fdt_setprop_inplace_u32(tree, chosen, DESCRIPTOR_SIZE, map.descriptor_size) == 0 &&
           fdt_setprop_inplace_u32(tree, chosen, DESCRIPTOR_VERSION, map.descriptor_version) == 0;
}

} // namespace orvex
