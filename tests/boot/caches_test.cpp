// The assembled cache routines of every row, operation by operation.

#include "tests/emulator/cpu_model.h"

#include <gtest/gtest.h>

namespace orvex::test {
namespace {

constexpr std::uint32_t KERNEL = 0x8000'8000;
constexpr std::uint32_t IMAGE = 0x8100'0000;
constexpr std::uint32_t CORTEX_A15 = 0x412F'C0F1;
constexpr std::uint32_t SA1110 = 0x6901'B119;

// Registers that each routine may change. r4 is in none of the sets: it carries the kernel's
// address into caches_on and clean_caches.
const std::set<int> ON_MAY_CHANGE{0, 1, 2, 3, 6, 9, 10, 11, 12, cpu_model::LR};
const std::set<int> OFF_MAY_CHANGE{0, 1, 2, 3, 9, 12};
const std::set<int> CLEAN_MAY_CHANGE{0, 1, 2, 3, 9, 10, 11, 12};

std::string joined(const std::vector<std::string>& operations) {
    std::string text;
    for (const std::string& operation : operations)
        text += (text.empty() ? "" : " ") + operation;
    return text;
}

// Loads the registers that a routine takes, calls it, and returns the operations it performed as
// one line, which a row can be compared with.
class processor : public cpu_model {
public:
    explicit processor(std::uint32_t midr, std::uint32_t image_address = IMAGE)
        : cpu_model(usual_image(), image_address) {
        // The id picks the row. CTR holds 4 in bits 16 to 19, which on ARMv7 means lines of 2^4
        // words, or 64 bytes.
        cp15 = {{"MIDR", midr}, {"CTR", 0x0004'0000}, {"ID_MMFR0", 5}};
    }

    std::string turn_on(std::uint32_t kernel = KERNEL) {
        set_reg(4, kernel);
        call("caches_on", ON_MAY_CHANGE);
        return joined(operations);
    }

    std::string turn_off() {
        call("caches_off", OFF_MAY_CHANGE);
        EXPECT_TRUE(stores.empty());
        return joined(operations);
    }

    std::string clean(std::uint32_t start, std::uint32_t end, bool caches_pending = false) {
        set_reg(0, start);
        set_reg(1, end);
        // The kernel's address is aligned, which leaves bit 0 free to say that the caches are
        // still to be turned on.
        set_reg(4, KERNEL | (caches_pending ? 1 : 0));
        call("clean_caches", CLEAN_MAY_CHANGE);
        EXPECT_TRUE(stores.empty());
        return joined(operations);
    }
};

std::string every_index() {
    std::string text;
    // Segments and indexes both count down, so the 512 operations run from 0xfc0000e0 to 0x0.
    for (std::uint32_t segment = 8; segment-- > 0;) {
        for (std::uint32_t index = 64; index-- > 0;)
            text += "CLEAN_INDEX=" + hex(index << 26 | segment << 5) + " ";
    }
    return text;
}

// The control register holds 0x10000002 before turning on, and 0xFFFFFFFF before turning off and cleaning.
TEST(cache_table, each_row_performs_its_operations_in_order_and_keeps_the_register_contract) {
    const std::string table = "C2=0x80004000 C3=0xffffffff ";
    const std::string v4_on = "drain invalidate_tlb " + table + "SCTLR=0x1000503f invalidate_tlb";
    // From all ones, bits 0, 2 and 3 are cleared: the MMU, the data cache and the write buffer.
    const std::string v4_off = "SCTLR=0xfffffff2 invalidate_both invalidate_tlb";
    const std::string v4_clean = "invalidate_i invalidate_d drain";
    // Three times, because the test sets the model to need three rounds until the cache is clean.
    const std::string v5_clean = "test_clean test_clean test_clean invalidate_i drain";
    const std::string v7_barriers = "drain invalidate_i drain prefetch_flush";
    const struct {
        std::vector<std::uint32_t> ids;
        // A string that a row leaves out stays empty: the routine must then perform no operation.
        std::string on{}, off{}, clean{}, clean_while_pending{};
    } rows[]{
        {{0x4102'0600}},
        {{0x4102'7100}},
        {{0x4180'7204}, v4_on, v4_off},
        {{0x4180'7400},
         "REGION7=0x3f C2=0x80 C3=0x80 ACCESS=0xc000 invalidate_v3 SCTLR=0x1000000f invalidate_v3",
         "SCTLR=0xfffffff2 invalidate_v3",
         "invalidate_v3"},
        {{0x4102'9402, 0x4105'9461},
         "REGION7=0x3f REGION7_CODE=0x3f C2=0x80 C2_CODE=0x80 C3=0x80 ACCESS_CODE=0xc000 ACCESS=0xc000 "
         "drain invalidate_i invalidate_d SCTLR=0x1000102f invalidate_i invalidate_d",
         "SCTLR=0xfffffff2 drain invalidate_d invalidate_i",
         every_index() + "invalidate_i drain"},
        {{0x4106'9265}, v4_on, v4_off, v5_clean},
        {{0x5402'7000}},
        {{0x4401'A100, 0x4401'A118}, v4_on, v4_off, v4_clean},
        {{SA1110}, v4_on, v4_off, v4_clean},
        {{0x5605'6935}, v4_on, v4_off, v4_clean},
        {{0x5615'8400}, v4_on, v4_off, v5_clean},
        {{0x5625'1311}, v4_on, v4_off, v5_clean},
        {{0x6601'5261},
         "invalidate_both drain invalidate_tlb " + table + "SCTLR=0x1000100f invalidate_tlb",
         v4_off,
         "clean_d invalidate_i drain"},
        {{0x4112'9200}, v4_on, v4_off, v4_clean},
        {{0x6905'4117}, v4_on, v4_off, v4_clean},
        {{0x4106'A262}, v4_on, v4_off, v5_clean},
        {{0x4117'B363},
         "SCTLR=0x10400000 drain invalidate_tlb " + table + "SCTLR=0x1040503d invalidate_tlb",
         v4_off,
         "clean_d invalidate_i clean_unified drain",
         "invalidate_i drain"},
        {{CORTEX_A15, 0x410F'B767},
         "SCTLR=0x10000022 isb drain invalidate_tlb C2=0x80004000 C3=0xfffffffd TTBCR=0x7fffffe8 "
         "prefetch_flush SCTLR=0x40503d prefetch_flush",
         "SCTLR=0xfffffffa invalidate_tlb invalidate_branches drain prefetch_flush",
         "CLEAN_LINE=0x80008000 CLEAN_LINE=0x80008040 " + v7_barriers,
         v7_barriers},
        {{0, 0x6901'B120}},
    };
    static_assert(std::size(rows) == 19);

    for (std::uint32_t number = 0; number < std::size(rows); ++number) {
        const auto& row = rows[number];
        for (const std::uint32_t midr : row.ids) {
            SCOPED_TRACE(hex(midr));
            processor cpu(midr);
            cpu.cp15["SCTLR"] = 0x1000'0002;
            // All ones show which bits the ARMv7 row clears: 0x7fffffe8 lacks bit 31, which
            // selects long descriptors, bit 4, and bits 0 to 2, which would split the addresses
            // between two tables.
            cpu.cp15["TTBCR"] = 0xFFFF'FFFF;
            EXPECT_EQ(cpu.turn_on(), row.on);
            // The table has 4096 entries, and two more stores are made; a row that sets up no such
            // table must store nothing.
            EXPECT_EQ(cpu.stores.size(), row.on.find("C2=0x80004000") != std::string::npos ? 4098 : 0);

            cpu.cp15["SCTLR"] = 0xFFFF'FFFF;
            cpu.rounds_until_clean = 3;
            // On ARMv7 this range touches two lines, 0x80008000 and 0x80008040, since its last
            // byte is the first of the second line. While the caches are pending, neither is
            // cleaned.
            EXPECT_EQ(cpu.clean(KERNEL + 4, KERNEL + 0x41, true), row.clean_while_pending);
            EXPECT_EQ(cpu.clean(KERNEL + 4, KERNEL + 0x41), row.clean);
            EXPECT_EQ(cpu.turn_off(), row.off);
            // Several rows perform the same operations, so r12, which caches_off leaves at the row
            // it found, tells them apart. A row takes 20 bytes, and this list must keep the order
            // of cpu_cache_table.
            EXPECT_EQ(cpu.reg(12), cpu.address_of("cpu_cache_table") + 20 * number) << "another row matched";
        }
    }
}

TEST(v7_row, without_an_mmu_switches_the_caches_alone_and_touches_no_tlb) {
    processor cpu(0x411F'C153);
    cpu.cp15["ID_MMFR0"] = 0x0021'0030;
    cpu.cp15["SCTLR"] = 0x20;
    // Bit 0, the MMU, stays clear: 0x40503c instead of 0x40503d.
    EXPECT_EQ(cpu.turn_on(), "drain prefetch_flush SCTLR=0x40503c prefetch_flush");
    EXPECT_TRUE(cpu.stores.empty());
    EXPECT_EQ(cpu.turn_off(), "SCTLR=0x405038 invalidate_branches drain prefetch_flush");
}

TEST(v7_row, cleans_each_line_of_a_range_once_wherever_it_lies) {
    // The end is exclusive, and an end of 0 after a high start means the top of memory. The other
    // edges are an empty range and one across 0x80000000, where a signed comparison would go
    // wrong.
    const struct {
        std::uint32_t start, end;
        std::string lines;
    } cases[]{
        {0x1000, 0x1040, "CLEAN_LINE=0x1000 "},
        {0x1000, 0x1000, ""},
        {0, 0, ""},
        {0x7FFF'FFFF, 0x8000'0001, "CLEAN_LINE=0x7fffffc0 CLEAN_LINE=0x80000000 "},
        {0xFFFF'FFBF, 0xFFFF'FFFF, "CLEAN_LINE=0xffffff80 CLEAN_LINE=0xffffffc0 "},
        {0xFFFF'FFC0, 0, "CLEAN_LINE=0xffffffc0 "},
    };
    processor cpu(CORTEX_A15);
    // The first call finds bit 5 of SCTLR clear and sets it, which enables the barriers that
    // follow; the calls below find it set.
    EXPECT_EQ(cpu.clean(0, 0), "SCTLR=0x20 isb drain invalidate_i drain prefetch_flush");
    for (const auto& [start, end, lines] : cases)
        EXPECT_EQ(cpu.clean(start, end), lines + "drain invalidate_i drain prefetch_flush");

    cpu.cp15["ID_MMFR1"] = 0x0003'0000;
    EXPECT_EQ(cpu.clean(0x1000, 0x2000), "clean_d drain invalidate_i drain prefetch_flush");
}

TEST(v4_clean_caches, reads_twice_the_data_cache_line_by_line) {
    // A core without a cache type register returns its id instead, as in the first case, and is
    // taken to have 32 KiB. 0x146000 means 24 KiB in lines of 32 bytes, and twice that is 1536
    // reads.
    const struct {
        std::uint32_t cache_type, reads, stride;
    } cases[]{{SA1110, 2048, 32}, {0x14'2000, 1024, 32}, {0x14'6000, 1536, 32}, {0x0C'1000, 512, 16}};
    for (const auto& [cache_type, reads, stride] : cases) {
        processor cpu(SA1110);
        cpu.cp15["CTR"] = cache_type;
        cpu.clean(0, 0);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < reads; ++i)
            expected.push_back((cpu.address_of("v4_clean_caches") & ~63U) + i * stride);
        // The search for the row loads two words from each row it tries, and SA1110's is the
        // ninth.
        const std::size_t table_reads = 2 * 9;
        EXPECT_EQ(std::vector(cpu.loads.begin() + table_reads, cpu.loads.end()), expected) << hex(cache_type);
    }
}

TEST(section_table, maps_all_memory_one_to_one_and_caches_the_window_and_the_code) {
    // Puts caches_on within the first 32 bytes of section 0x201; section 0x200 must then be
    // cacheable too.
    const std::uint32_t straddling = 0x2010'0000 - (usual_image()["caches_on"] & ~31U);
    // The table lies 16 KiB below the kernel, rounded down to 16 KiB, so 0x80009000 gives
    // 0x80004000. The window holds 256 sections of 1 MiB, cut off at the top of memory.
    const struct {
        std::uint32_t midr, kernel, image;
        std::uint32_t table, first_in_window, last_in_window, code_section, cacheable;
    } cases[]{
        {SA1110, 0x8000'8000, 0x1230'0000, 0x8000'4000, 0x800, 0x8FF, 0x123, 0xC1E},
        {CORTEX_A15, 0x8000'9000, 0x1230'0000, 0x8000'4000, 0x800, 0x8FF, 0x123, 0xC0E},
        {CORTEX_A15, 0x8004'8000, 0x1230'0000, 0x8004'4000, 0x801, 0x900, 0x123, 0xC0E},
        {CORTEX_A15, 0xF800'8000, 0x1230'0000, 0xF800'4000, 0xF80, 0xFFF, 0x123, 0xC0E},
        {CORTEX_A15, 0x8000'8000, 0xFFF0'0000, 0x8000'4000, 0x800, 0x8FF, 0xFFF, 0xC0E},
        {CORTEX_A15, 0x8000'8000, straddling, 0x8000'4000, 0x800, 0x8FF, 0x200, 0xC0E},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("kernel at " + hex(test.kernel) + ", image at " + hex(test.image));
        processor cpu(test.midr, test.image);
        cpu.turn_on(test.kernel);
        EXPECT_EQ(cpu.reg(3), test.table);
        for (std::uint32_t section = 0; section < 4096; ++section) {
            const bool is_cacheable = (section >= test.first_in_window && section <= test.last_in_window) ||
                                      section == test.code_section || section == test.code_section + 1;
            // Bits 2 and 3 make a section cacheable. Bit 4 forbids execution on ARMv7, so it is
            // set in 0xC12 but not in the 0xC0E of the Cortex-A15.
            ASSERT_EQ(cpu.word_at(test.table + 4 * section), section << 20 | (is_cacheable ? test.cacheable : 0xC12))
                << hex(section);
        }
        // With the code in section 0xFFF, an entry for the section after it would lie behind the
        // table. The unsigned difference catches stores below the table as well.
        for (const std::uint32_t address : cpu.stores)
            ASSERT_LT(address - test.table, 0x4000);
    }
}

} // namespace
} // namespace orvex::test
