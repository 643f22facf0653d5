#include "boot/memory_start.h"

#include "tests/common/trees.h"

#include <gtest/gtest.h>

namespace orvex::test {
namespace {

const std::string TWO_CELLS = "#address-cells = <2>; #size-cells = <2>; ";

std::string memory(const std::string& reg, const std::string& more = "") {
    static int count = 0;
    return "m" + std::to_string(++count) + " { device_type = \"memory\"; reg = <" + reg + ">; " + more + " }; ";
}

std::string usable_range(const std::string& range) {
    return "chosen { orvex,usable-memory-range = <" + range + ">; }; ";
}

TEST(choose_memory_start, keeps_a_guess_inside_memory_and_else_takes_the_lowest_usable_address) {
    const std::string gigabyte = memory("0x80000000 0x40000000");
    const std::string wide_gigabyte = memory("0 0x80000000 0 0x40000000");
    const struct {
        const char* what;
        std::string tree;
        std::uint32_t guess;
        std::uint32_t start;
    } cases[]{
        {"inside", gigabyte, 0x8800'0000, 0x8800'0000},
        {"below", gigabyte, 0, 0x8000'0000},
        {"at the end", gigabyte, 0xC000'0000, 0x8000'0000},
        {"rounded up", memory("0x80100000 0x1000000"), 0, 0x8020'0000},
        {"memory at 0", memory("0 0x1000000"), 0x800'0000, 0},
        {"inside a later node", memory("0x40000000 0x10000000") + gigabyte, 0x9000'0000, 0x9000'0000},
        {"lowest of all entries", gigabyte + memory("0x60000000 1 0x40000000 1 0x20000000"), 0, 0x4000'0000},
        {"nested node", "bus { " + gigabyte + "}; ", 0, 0x8000'0000},
        {"not memory", "m { device_type = \"memory2\"; reg = <0x40000000 1>; }; " + gigabyte, 0, 0x8000'0000},
        {"no entries", "m { device_type = \"memory\"; }; ", 8, 8},
        {"empty or out of reach", TWO_CELLS + memory("0 0x40000000 0 0  1 0 0 1") + wide_gigabyte, 8, 0x8000'0000},
        {"reaching past 4 GiB", TWO_CELLS + memory("0 0xc0000000 0 0x80000000"), 0xF000'0000, 0xF000'0000},
        {"would round past 4 GiB", memory("0xffe00001 0x1000"), 8, 8},
        {"no size cells", "#size-cells = <0>; " + gigabyte, 8, 8},
        {"three address cells", "#address-cells = <3>; " + memory("0 0 0x80000000 1"), 8, 8},
        {"a cell count too short", "#size-cells = [02]; " + gigabyte, 0, 0x8000'0000},
        {"usable-memory wins", memory("0 0x1000", "orvex,usable-memory = <0x90000000 1>;"), 0, 0x9000'0000},
        {"short usable-memory", memory("0x80000000 1", "orvex,usable-memory = <0x90000000>;"), 8, 8},
        {"range beats the guess", TWO_CELLS + usable_range("0 0x88000000 0 0x8000000") + wide_gigabyte, 0x9000'0000,
         0x8800'0000},
        {"range below memory", usable_range("0x70000000 0x20000000") + gigabyte, 0, 0x8000'0000},
        {"range only touches", usable_range("0x70000000 0x10000000") + gigabyte, 8, 8},
        {"empty range", usable_range("0x88000000 0") + gigabyte, 8, 8},
        {"range out of reach", TWO_CELLS + usable_range("1 0x88000000 0 1") + wide_gigabyte, 8, 8},
        {"short range", usable_range("0x88000000") + gigabyte, 0, 0x8000'0000},
    };
    for (const auto& [what, tree, guess, start] : cases)
        EXPECT_EQ(hex(choose_memory_start(guess, compile_tree(tree).data())), hex(start)) << what;
}

TEST(choose_memory_start, keeps_the_guess_without_a_tree_that_it_can_read) {
    const bytes tree = compile_tree(memory("0x80000000 0x1000000"));
    ASSERT_EQ(choose_memory_start(8, tree.data()), 0x8000'0000);

    EXPECT_EQ(choose_memory_start(8, nullptr), 8);
    EXPECT_EQ(choose_memory_start(8, &(bytes(4) + tree)[4]), 8);
    for (const std::size_t magic_or_version : {3U, 24U}) {
        bytes damaged = tree;
        damaged[magic_or_version] ^= 1;
        EXPECT_EQ(choose_memory_start(8, damaged.data()), 8);
    }
}

} // namespace
} // namespace orvex::test
