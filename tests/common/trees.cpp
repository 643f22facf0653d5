/*
 * Makes device trees by running dtc on generated source, and damages copies of them by overwriting
 * words or shifting a block. The damaging functions find their place with libfdt in the intact
 * tree and then patch the bytes directly, so that the rest stays as it was.
 */
#include "tests/common/trees.h"

#include "tests/common/process.h"

#include <libfdt.h>

namespace orvex::test {

bytes compile_tree(const std::string& root, const std::string& reservations) {
    const path source = scratch_file("tree.dts", bytes_of("/dts-v1/; " + reservations + " / { " + root + " };"));
    const path tree = scratch_path("tree.dtb");
    run({"dtc", "--force", "--out", tree, source});
    return read_file(tree);
}

bytes memory_tree(std::uint32_t start) {
    // unsafe_trees relies on these names and values. With their terminators "memory" takes 7 bytes
    // and "cpu" 4, which is why lengths of 6 and 3 cut the terminator off.
    return compile_tree(R"(model = "m"; chosen { bootargs = "b"; }; memory { device_type = "memory"; reg = <)" +
                        hex(start) + R"( 0x1000000>; }; last { device_type = "cpu"; empty; };)");
}

std::optional<bytes> property_of(const void* tree, const char* node_path, const char* name) {
    int size = 0;
    // A missing node gives a negative offset, which libfdt refuses, so it ends as nullopt like a
    // missing property. A property without a value gives empty bytes instead.
    const void* const value = fdt_getprop(tree, fdt_path_offset(tree, node_path), name, &size);
    if (value == nullptr)
        return std::nullopt;
    return copy_of({static_cast<const std::uint8_t*>(value), static_cast<std::size_t>(size)});
}

bytes with_word(bytes tree, std::size_t offset, std::uint32_t value) {
    fdt32_st(&tree.at(offset), value);
    return tree;
}

bytes with_length(const bytes& tree, const char* node_path, const char* name, std::uint32_t length) {
    const auto* const property = reinterpret_cast<const std::uint8_t*>(
        fdt_get_property(tree.data(), fdt_path_offset(tree.data(), node_path), name, nullptr));
    // A property starts with its tag, followed by the length; skipping the tag leads to the word
    // to replace.
    return with_word(tree, static_cast<std::size_t>(property - tree.data()) + FDT_TAGSIZE, length);
}

bytes with_misaligned_structure(bytes tree) {
    tree.insert(tree.begin() + fdt_off_dt_struct(tree.data()), 2, 0);
    // The structure block and the strings behind it have moved by two, and the total has grown by
    // two. The reservation map lies in front and keeps its offset. A structure block at 56 is now
    // stated, and found, at 58.
    for (const std::size_t field :
         {offsetof(fdt_header, totalsize), offsetof(fdt_header, off_dt_struct), offsetof(fdt_header, off_dt_strings)})
        fdt32_st(&tree[field], load_be32(&tree[field]) + 2);
    return tree;
}

std::map<std::string, bytes> unsafe_trees(std::uint32_t start) {
    const bytes tree = memory_tree(start);
    return {
        {"a length that leads back to its property", with_length(tree, "/", "model", 0xFFFF'FFF4)},
        {"a length of -8", with_length(tree, "/memory", "reg", 0xFFFF'FFF8)},
        {"a length of -4", with_length(tree, "/memory", "reg", 0xFFFF'FFFC)},
        {"a length of -1", with_length(tree, "/memory", "reg", 0xFFFF'FFFF)},
        {"a negative length behind the memory", with_length(tree, "/last", "empty", 0xFFFF'FFFF)},
        {"a misaligned structure block", with_misaligned_structure(tree)},
        {"memory without a terminator", with_length(tree, "/memory", "device_type", 6)},
        {"another type without a terminator", with_length(tree, "/last", "device_type", 3)},
    };
}

} // namespace orvex::test
