/*
 * Checks how choose_memory_start picks the start of memory from a guess and a device tree. Three
 * tests call it directly on the host with trees compiled from text, some damaged afterwards. The
 * shipped_choice tests run it as ARM code on the processor model, where SetUp carries start-up as
 * far as the function and choose then calls it with a guess of 8 and checks which addresses it
 * loads from.
 */
#include "boot/memory_start.h"

#include "support/address.h"
#include "tests/common/trees.h"
#include "tests/emulator/cpu_model.h"

#include <gtest/gtest.h>
#include <libfdt.h>

namespace orvex::test {
namespace {

const std::string TWO_CELLS = "#address-cells = <2>; #size-cells = <2>; ";

// Sibling nodes need different names, which the counter gives them; the text in more lands inside
// the node.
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
    // The end of a range is outside it, so 0x80000000 + 0x40000000 = 0xC0000000 is no longer
    // memory. An address that replaces the guess is rounded up to 2 MiB: 0x80100000 gives
    // 0x80200000, while 0xffe00001 would give 2^32 and is dropped. The range in chosen cuts the
    // memory entries: 0x70000000 with size 0x10000000 ends where the gigabyte begins, so nothing
    // is left and the guess stands.
    const struct {
        const char* what;
        std::string tree;
        // Where 8 is expected it can only be the guess, as 8 is no multiple of 2 MiB.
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
    // The tree is whole here, but starts 4 bytes into the buffer and so misses the 8-byte
    // alignment that libfdt asks for.
    EXPECT_EQ(choose_memory_start(8, &(bytes(4) + tree)[4]), 8);
    for (const std::size_t magic_or_version : {3U, 24U}) {
        bytes damaged = tree;
        // Byte 3 ends the magic. Byte 24 is the top byte of the big-endian last_comp_version, so
        // the flip adds 0x01000000, beyond what libfdt reads.
        damaged[magic_or_version] ^= 1;
        EXPECT_EQ(choose_memory_start(8, damaged.data()), 8);
    }
}

TEST(choose_memory_start, keeps_its_candidates_through_damage_that_libfdt_reports_or_never_meets) {
    const bytes tree = memory_tree(0x8000'0000);
    // The first two rows break the walk through the nodes only after the memory was found. The
    // word before the strings is the end tag, and one byte less of total size takes the NUL from
    // the last name. The reservation map is not needed to find memory.
    const struct {
        const char* what;
        bytes tree;
    } cases[]{
        {"a length beyond the end", with_length(tree, "/last", "empty", 0x1000)},
        {"no end tag", with_word(tree, fdt_off_dt_strings(tree.data()) - FDT_TAGSIZE, 0)},
        {"a name cut short", with_word(tree, offsetof(fdt_header, totalsize), fdt_totalsize(tree.data()) - 1)},
        {"reservations nowhere", with_word(tree, offsetof(fdt_header, off_mem_rsvmap), 0xFFFF'FFFF)},
    };
    for (const auto& [what, damaged] : cases)
        EXPECT_EQ(hex(choose_memory_start(8, damaged.data())), "0x80000000") << what;
}

// The shipped code with the shipped libfdt, on the model, which refuses a misaligned access and all that ARMv4 lacks.
class shipped_choice : public testing::Test {
protected:
    static constexpr std::uint32_t IMAGE = 0x1000'0000;
    static constexpr std::uint32_t TREE = 0x2000'0000;

    void SetUp() override {
        ASSERT_EQ(cpu.run(cpu.address_of("image_header"), cpu.address_of("choose_memory_start")), "");
    }

    std::uint32_t choose(const bytes& tree) {
        cpu.load(TREE, tree);
        cpu.set_reg(0, 8);
        cpu.set_reg(1, TREE);
        cpu.call("choose_memory_start", {0, 1, 2, 3, 12, cpu_model::LR});

        // The size cannot be known without reading it, and the magic before it.
        const std::uint32_t size = std::max(fdt_totalsize(tree.data()), 8U);
        const std::uint32_t image_size = usual_image()["startup_stack_top"];
        // The subtractions are unsigned, so one comparison covers both ends of a region: an
        // address 4 below IMAGE gives 0xFFFFFFFC and counts as outside.
        const auto stray = std::find_if(cpu.loads.begin(), cpu.loads.end(), [=](std::uint32_t address) {
            return address - IMAGE >= image_size && address - TREE >= size;
        });
        EXPECT_TRUE(stray == cpu.loads.end()) << "read " << hex(*stray);
        return cpu.reg(0);
    }

    cpu_model cpu{usual_image(), IMAGE};
};

TEST_F(shipped_choice, ends_and_stays_inside_the_tree_whichever_word_is_wrong) {
    // Before version 16 values were padded, so that other lengths wrap round.
    for (const std::uint32_t version : {17U, 3U}) {
        const bytes tree = with_word(memory_tree(0x8000'0000), offsetof(fdt_header, version), version);
        for (std::size_t word = 0; word + 4 <= tree.size() && !HasFailure(); word += 4) {
            // Values near 2^32 make sums and roundings wrap: 0xFFFFFFFF rounded up to 4 becomes 0,
            // and so does 0xFFFFFFF9 rounded up to 8.
            for (const std::uint32_t value : {0U, 3U, 0x3AU, 0xFFFF'FFF0U, 0xFFFF'FFF4U, 0xFFFF'FFF9U, 0xFFFF'FFFFU}) {
                SCOPED_TRACE(hex(value) + " at " + hex(word) + " in version " + std::to_string(version));
                choose(with_word(tree, word, value));
            }
        }
    }
}

TEST_F(shipped_choice, stays_inside_a_tree_that_ends_anywhere) {
    // With the names in front, what is left of a property can still be found.
    const bytes packed = memory_tree(0x8000'0000);
    // Appends a second copy of everything from the structure block on. Only off_dt_struct is moved
    // to it, so the names in use stay those of the first copy.
    bytes names_first = packed + copy_of(byte_view(packed).subspan(fdt_off_dt_struct(packed.data())));
    // Unsigned negation gives the padding before the second copy: 77 bytes need 3 to reach 80.
    names_first.insert(names_first.begin() + std::ssize(packed), -packed.size() % FDT_TAGSIZE, 0);
    fdt_set_off_dt_struct(names_first.data(), round_up(fdt_totalsize(packed.data()), FDT_TAGSIZE));
    fdt_set_totalsize(names_first.data(), static_cast<std::uint32_t>(names_first.size()));
    ASSERT_EQ(choose(names_first), 0x8000'0000);

    // Length 6 cuts the NUL from "memory", yet 6 and 7 both pad to 8, so the tags behind it stay
    // in place. Length 0xFFFFFFFC acts as -4 in 32-bit sums. In both trees the node offers no
    // candidate, whatever the size.
    for (const bytes& tree : {with_length(names_first, "/memory", "device_type", 6),
                              with_length(names_first, "/memory", "reg", 0xFFFF'FFFC)}) {
        for (std::uint32_t size = 0; size < tree.size() && !HasFailure(); size += 2)
            EXPECT_EQ(choose(with_word(tree, offsetof(fdt_header, totalsize), size)), 8) << size;
    }
}

} // namespace
} // namespace orvex::test
