// The libfdt that we link is built for ARMv5TE. fdt_path_offset, fdt_getprop and fdt_next_node are known to run on
// ARMv4, so use no others here. Every length and text that they return has been vouched for by is_safe_to_read.

#include "boot/memory_start.h"

#include "support/address.h"
#include "support/bytes.h"
#include "support/tree_check.h"

#include <libfdt.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace orvex {
namespace {

constexpr std::uint32_t CELL_SIZE = 4;
constexpr std::uint32_t KERNEL_BASE_ALIGNMENT = 0x20'0000;

struct memory_range {
    std::uint32_t base;
    std::uint64_t end;
};

struct cell_counts {
    std::uint32_t address;
    std::uint32_t size;

    std::size_t entry_size() const { return (address + size) * CELL_SIZE; }
};

std::optional<byte_view> find_property(const void* tree, int node, const char* name) {
    int length = 0;
    const void* const value = node < 0 ? nullptr : fdt_getprop(tree, node, name, &length);
    if (value == nullptr)
        return std::nullopt;
    return byte_view{static_cast<const std::uint8_t*>(value), static_cast<std::size_t>(length)};
}

std::uint32_t get_root_cell_count(const void* tree, const char* name) {
    const auto value = find_property(tree, fdt_path_offset(tree, "/"), name);
    return value && value->size() >= CELL_SIZE ? load_be32(value->data()) : 1;
}

std::uint64_t read_cell_value(const std::uint8_t* cells, std::uint32_t count) {
    return count == 2 ? std::uint64_t{load_be32(cells)} << 32 | load_be32(cells + CELL_SIZE) : load_be32(cells);
}

// Nothing for an entry that is empty or starts beyond our reach.
std::optional<memory_range> read_entry(byte_view entry, cell_counts cells) {
    const std::uint64_t base = read_cell_value(entry.data(), cells.address);
    const std::uint64_t size = read_cell_value(&entry[cells.address * CELL_SIZE], cells.size);
    if (size == 0 || base >= ADDRESS_SPACE_SIZE)
        return std::nullopt;
    return memory_range{static_cast<std::uint32_t>(base), base + size};
}

// Empty unless the node describes memory.
byte_view memory_entries(const void* tree, int node) {
    const auto* const type = static_cast<const char*>(fdt_getprop(tree, node, "device_type", nullptr));
    if (type == nullptr || std::strcmp(type, "memory") != 0)
        return {};
    if (const auto usable = find_property(tree, node, "orvex,usable-memory"))
        return *usable;
    return find_property(tree, node, "reg").value_or(byte_view{});
}

// Nothing when the guess is to stand.
std::optional<std::uint32_t> lowest_usable_address(const void* tree, cell_counts cells, std::uint32_t guess,
                                                   std::optional<memory_range> usable) {
    std::optional<std::uint32_t> lowest;
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0; node = fdt_next_node(tree, node, nullptr)) {
        for (byte_view entries = memory_entries(tree, node); entries.size() >= cells.entry_size();
             entries = entries.subspan(cells.entry_size())) {
            auto range = read_entry(entries, cells);
            if (!range)
                continue;
            if (usable)
                range = {std::max(range->base, usable->base), std::min(range->end, usable->end)};
            else if (range->base <= guess && guess < range->end)
                return std::nullopt;
            if (!usable || range->base < range->end)
                lowest = std::min(range->base, lowest.value_or(range->base));
        }
    }
    return lowest;
}

} // namespace

std::uint32_t choose_memory_start(std::uint32_t guess, const void* tree) {
    if (tree == nullptr || !is_safe_to_read(tree))
        return guess;

    const cell_counts cells{get_root_cell_count(tree, "#address-cells"), get_root_cell_count(tree, "#size-cells")};
    if (cells.address == 0 || cells.address > 2 || cells.size == 0 || cells.size > 2)
        return guess;

    std::optional<memory_range> usable;
    const auto restriction = find_property(tree, fdt_path_offset(tree, "/chosen"), "orvex,usable-memory-range");
    if (restriction && restriction->size() >= cells.entry_size()) {
        usable = read_entry(*restriction, cells);
        if (!usable)
            return guess;
    }

    const auto lowest = lowest_usable_address(tree, cells, guess, usable);
    if (!lowest)
        return guess;
    const auto start = round_up<std::uint64_t>(*lowest, KERNEL_BASE_ALIGNMENT);
    return start < ADDRESS_SPACE_SIZE ? static_cast<std::uint32_t>(start) : guess;
}

} // namespace orvex
