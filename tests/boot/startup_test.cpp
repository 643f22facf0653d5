// Whole boots on the model with write-back caches, which refuses to run an instruction that was not cleaned.

#include "tests/boot/xz_messages.h"
#include "tests/emulator/cpu_model.h"

#include <gmock/gmock.h>

namespace orvex::test {
namespace {

using testing::Contains;
using testing::StartsWith;

constexpr std::uint32_t KERNEL = 0x8000'8000;
// Unpacking to KERNEL would overwrite an image that lies here, so it has to move first.
constexpr std::uint32_t IN_THE_WAY = KERNEL + 0x20;
constexpr std::uint32_t TREE = 0x8200'0000;
constexpr std::uint32_t TREE_SIZE = 0x1234;
constexpr std::uint32_t MMU_AND_CACHE = 0x5;

// Quick to unpack, and never run.
const bytes& quick_kernel() {
    static const bytes kernel = sample_bytes(1000) + bytes(32'001, 0x11);
    return kernel;
}

const image& quick_image() {
    static const image made = pack_image(quick_kernel());
    return made;
}

class cortex_a15 : public cpu_model {
public:
    cortex_a15(const image& program, std::uint32_t base) : cpu_model(program, base) {
        cp15 = {{"MIDR", 0x412F'C0F1}, {"CTR", 0x0003'0000}, {"ID_MMFR0", 5}, {"SCTLR", 0x78}};
    }

    std::string boot_raw(std::uint32_t goal = KERNEL) {
        // No tree is passed, so the kernel address follows from the image's: the bases around
        // KERNEL round down to 0x80000000 at 128 MiB, and adding 0x8000 gives KERNEL.
        set_reg(2, 0);
        return run(address_of("image_header"), goal);
    }

    void expect_kernel_in_memory() {
        EXPECT_TRUE(copy_of(memory(KERNEL, quick_kernel().size())) == quick_kernel());
        // The kernel starts with the data cache off, so its bytes must have reached memory, not
        // just read back correctly through the cache.
        EXPECT_TRUE(is_in_memory(KERNEL, quick_kernel().size()));
        EXPECT_EQ(cp15["SCTLR"] & MMU_AND_CACHE, 0);
    }

    // Replaces the first call of clean_caches in a routine by an instruction that does nothing.
    void leave_out_clean_in(const std::string& routine) {
        std::uint32_t address = address_of(routine);
        // Builds the BL instruction that would call clean_caches from this address. The offset
        // counts in words from 8 bytes ahead: a call at 0x100 to 0x200 has 0xF8 / 4 = 0x3E and is
        // 0xEB00003E. The mask keeps backward calls right. The loop has no other end, so such a
        // call must follow.
        while (word_at(address) != (0xEB00'0000 | ((address_of("clean_caches") - address - 8) >> 2 & 0xFF'FFFF)))
            address += 4;
        load(address, le32(0xE1A0'0000));
    }
};

TEST(startup, all_that_it_writes_is_cleaned_before_it_runs) {
    for (const std::uint32_t mode : {SVC, HYP}) {
        for (const std::uint32_t base : {KERNEL + 0x10'0000, IN_THE_WAY, KERNEL - 0x8000}) {
            SCOPED_TRACE(hex(base) + " in mode " + hex(mode));
            cortex_a15 cpu(quick_image(), base);
            cpu.cpsr = mode;
            ASSERT_EQ(cpu.boot_raw(), "");
            cpu.expect_kernel_in_memory();
            EXPECT_EQ(cpu.cpsr & 0x1F, mode);
        }
    }
}

TEST(startup, the_model_notices_either_clean_missing) {
    cortex_a15 without_first(quick_image(), IN_THE_WAY);
    without_first.leave_out_clean_in("startup_restart");
    // The kernel would end at 0x80008000 + 33001 = 0x800100E9, which puts the copy of the code at
    // 0x80010900; the stale instruction is in that copy.
    EXPECT_THAT(without_first.boot_raw(), StartsWith("stale instruction at 0x80010"));

    cortex_a15 without_second(quick_image(), IN_THE_WAY);
    without_second.leave_out_clean_in("startup_relocated");
    // Here the copy runs, and it is the kernel's own first instruction that is stale.
    EXPECT_EQ(without_second.boot_raw(), "stale instruction at " + hex(KERNEL));
}

TEST(startup, the_caches_wait_and_the_image_moves_exactly_when_they_must) {
    // The kernel address comes from the tree, so it is set here in place of what choose_memory_start returned.
    const image& program = quick_image();
    const std::uint32_t base = 0x1000'0000;
    const std::uint32_t here = base + program["startup_restart"] - 8;
    const std::uint32_t headroom_end = base + program["bss_end"] + 0x10'4000 - 8;
    const std::uint32_t clear_of_heap = base + program["startup_stack_top"] + 0x1'4000;
    // Each border is tried from both sides, 4 bytes apart. With the kernel at here the caches go
    // on at once although the image moves; from here + 4 to headroom_end - 4 they wait; from
    // clear_of_heap on the image can stay.
    const struct {
        std::uint32_t kernel;
        bool caches_wait, moves;
    } cases[]{
        {here, false, true},          {here + 4, true, true},          {clear_of_heap - 4, true, true},
        {clear_of_heap, true, false}, {headroom_end - 4, true, false}, {headroom_end, false, false},
    };
    for (const auto& [kernel, caches_wait, moves] : cases) {
        SCOPED_TRACE(hex(kernel));
        cortex_a15 cpu(program, base);
        ASSERT_EQ(cpu.boot_raw(cpu.address_of("choose_memory_start")), "");
        // Start-up adds 0x8000 to the returned start of memory. Resuming at the return address
        // skips the function itself.
        cpu.set_reg(0, kernel - 0x8000);
        ASSERT_EQ(cpu.run(cpu.reg(cpu_model::LR), cpu.address_of("startup_restart")), "");
        // These kernel addresses are multiples of 4, so bit 0 of r4 is free to carry the mark that
        // the caches wait.
        EXPECT_EQ(cpu.reg(4), kernel | (caches_wait ? 1 : 0));
        EXPECT_EQ(cpu.cp15["SCTLR"] & MMU_AND_CACHE, caches_wait ? 0 : MMU_AND_CACHE);

        // A move copies code and then calls clean_caches, while staying leads to startup_relocated
        // without a store.
        const std::uint32_t goal = cpu.address_of(moves ? "clean_caches" : "startup_relocated");
        EXPECT_EQ(cpu.run(cpu.address_of("startup_restart"), goal), "");
        EXPECT_EQ(cpu.stores.empty(), !moves);
    }
}

TEST(startup, a_damaged_payload_halts_with_its_own_message_and_starts_no_kernel) {
    const bytes stream = compress(quick_kernel());
    const auto size = static_cast<std::uint32_t>(quick_kernel().size());
    const auto flipped = [&stream](std::size_t place) {
        bytes damaged = stream;
        damaged[place] ^= 1;
        return damaged;
    };
    // A payload is an xz stream followed by the unpacked size as a little-endian word. Streams are
    // multiples of 4 bytes long, so one extra zero byte misaligns that word, which must do no
    // harm. An empty outcome means that KERNEL was reached.
    const struct {
        const char* what;
        bytes payload;
        std::string outcome;
    } cases[]{
        {"undamaged", stream + le32(size), ""},
        {"size word misaligned", stream + bytes{0} + le32(size), ""},
        {"wrong magic", flipped(1) + le32(size), "halted: " + WRONG_MAGIC},
        {"another check", compress(quick_kernel(), {"--check=crc64"}) + le32(size), "halted: " + UNSUPPORTED},
        {"another filter", compress(quick_kernel(), {"--check=crc32", "--armthumb", "--lzma2"}) + le32(size),
         "halted: " + UNSUPPORTED},
        {"flipped byte", flipped(stream.size() / 2) + le32(size), "halted: " + CORRUPT},
        {"cut end", copy_of(byte_view(stream).first(stream.size() - 1)) + le32(size), "halted: " + CORRUPT},
        {"size word too small", stream + le32(size - 1), "halted: " + CORRUPT},
        {"size word too large", stream + le32(size + 1), "halted: " + CORRUPT},
    };
    for (const auto& [what, payload, outcome] : cases) {
        const image program = link_image(payload);
        EXPECT_EQ(cortex_a15(program, IN_THE_WAY).boot_raw(), outcome) << what;
    }
}

TEST(startup, a_smashed_stack_in_libfdt_halts) {
    cortex_a15 cpu(quick_image(), IN_THE_WAY);
    // The goal of 0 lies outside the image, so it is the halt that ends the run.
    EXPECT_EQ(cpu.run(cpu.address_of("__stack_chk_fail"), 0), "halted: detected buffer overflow");
}

TEST(uefi_handover_entry, starts_the_kernel_from_every_mode_and_mmu_state_with_all_it_needs_cleaned) {
    constexpr std::uint32_t THUMB_EXCEPTIONS = 1U << 30;
    // Supervisor mode keeps the mask bits it came with; hypervisor mode ends with 0x1C0, which
    // masks aborts, IRQ and FIQ.
    const struct {
        std::uint32_t cpsr, control, cpsr_after;
    } cases[]{
        {SVC, MMU_AND_CACHE, SVC},
        {SVC | 0x40, 0, SVC | 0x40},
        {HYP, MMU_AND_CACHE | THUMB_EXCEPTIONS, HYP | 0x1C0},
        {HYP, 0, HYP | 0x1C0},
    };
    for (const auto& [cpsr, control, cpsr_after] : cases) {
        SCOPED_TRACE("mode " + hex(cpsr) + ", control " + hex(control));
        cortex_a15 cpu(quick_image(), 0x9000'0000);
        cpu.cpsr = cpsr;
        cpu.cp15[cpsr == HYP ? "HSCTLR" : "SCTLR"] |= control;
        if (control != 0) {
            // With the caches on, the image and the tree may exist only in them, and the checks of
            // memory below fail unless they are written back.
            cpu.leave_in_cache(cpu.address_of("image_header"), quick_image().content.size());
            cpu.leave_in_cache(TREE, TREE_SIZE);
        }
        cpu.set_reg(0, KERNEL);
        cpu.set_reg(1, TREE);
        cpu.set_reg(2, TREE_SIZE);
        ASSERT_EQ(cpu.run(cpu.address_of("uefi_handover_entry"), KERNEL), "");

        cpu.expect_kernel_in_memory();
        EXPECT_TRUE(cpu.is_in_memory(TREE, TREE_SIZE));
        EXPECT_TRUE(cpu.is_in_memory(cpu.address_of("hyp_service_vectors"), 36));
        EXPECT_EQ(cpu.reg(0), 0);
        EXPECT_EQ(cpu.reg(1), 0xFFFF'FFFF);
        EXPECT_EQ(cpu.reg(2), TREE);
        EXPECT_EQ(cpu.cpsr, cpsr_after);
        // The whole register has to be 0, so the bit for Thumb exceptions must go as well as those
        // for the MMU and the cache.
        EXPECT_EQ(cpu.cp15["HSCTLR"], 0);
        EXPECT_EQ(cpu.cp15["HVBAR"], cpsr == HYP ? cpu.address_of("handover_hyp_vectors") : 0);
        // Entered with the MMU off, start-up sets a translation table of its own, 0x4000 below
        // KERNEL, exactly once; entered with it on, it must not.
        EXPECT_THAT(cpu.operations, Contains("C2=0x80004000").Times(control == 0 ? 1 : 0));
    }
}

} // namespace
} // namespace orvex::test
