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

std::optional<bytes> property_of(const void* tree, const char* node_path, const char* name) {
    int size = 0;
    const void* const value = fdt_getprop(tree, fdt_path_offset(tree, node_path), name, &size);
    if (value == nullptr)
        return std::nullopt;
    return copy_of({static_cast<const std::uint8_t*>(value), static_cast<std::size_t>(size)});
}

} // namespace orvex::test
