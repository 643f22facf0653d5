// The shipped file, booted under QEMU by a jump to its first byte.

#include "support/address.h"
#include "tests/common/trees.h"
#include "tests/emulator/qemu.h"

#include <gtest/gtest.h>

namespace orvex::test {
namespace {

constexpr std::uint32_t MACHINE_NUMBER = 0x1234'5678;
constexpr std::uint32_t MIB = 0x10'0000;
// Fills the memory behind the image and under the kernel, so that start-up cannot count on finding
// zeros there.
constexpr std::uint8_t PAINT = 0xA5;

struct raw_boot {
    board hardware;
    std::uint32_t image_address;
    std::uint32_t kernel_address;
    // What the boot is expected to do, not an order to the image.
    bool moves_itself;
    std::uint32_t mode = SVC;
    bytes tree = {};
    std::uint32_t tree_offset = 0;
};

// Boots, and checks what holds for every boot on this road.
kernel_report boot(const raw_boot& plan, const image& program = usual_image()) {
    SCOPED_TRACE(plan.hardware.cpu + " with the image at " + hex(plan.image_address));
    qemu machine(plan.hardware);
    const std::uint32_t kernel_end = plan.kernel_address + program.kernel_size();
    machine.load(plan.kernel_address, bytes(program.kernel.size() + MIB, PAINT));
    // Loaded after the paint for the kernel, because the two areas may overlap and the image has
    // to survive there.
    machine.load(plan.image_address, program.content + bytes(MIB, PAINT));
    const std::uint32_t tree_address = plan.tree.empty() ? 0 : plan.hardware.ram_base + 0xF00'0000 + plan.tree_offset;
    if (!plan.tree.empty())
        machine.load(tree_address, plan.tree);
    // Read after all loading, as these bytes may be paint or part of the image; neither unpacking
    // nor moving may change them.
    const bytes past_the_end = machine.read(kernel_end, 64);

    machine.start_raw(plan.image_address, plan.mode, MACHINE_NUMBER, tree_address);
    kernel_report report = machine.wait_for_kernel();

    EXPECT_EQ(report.number("address"), plan.kernel_address);
    EXPECT_TRUE(machine.read(plan.kernel_address, program.kernel.size()) == program.kernel);
    EXPECT_EQ(machine.read(kernel_end, 64), past_the_end);
    EXPECT_EQ(report.number("r0"), 0);
    EXPECT_EQ(report.number("r1"), MACHINE_NUMBER);
    EXPECT_EQ(report.number("r2"), tree_address);
    // 0xC0 masks IRQ and FIQ and leaves the Thumb bit clear. Hypervisor mode is kept and other
    // modes end in supervisor mode, so the byte is 0xDA or 0xD3.
    EXPECT_EQ(hex(report.number("cpsr") & 0xFF), hex(0xC0 | (plan.mode == HYP ? HYP : SVC)));
    EXPECT_EQ(report.number("control register") & 0x5, 0);

    // Rounds the address at which the code runs, not its offset: with an image at 0x10010 and
    // startup_restart at 0x234, 0x10244 would become 0x10240, which is offset 0x230.
    const std::uint32_t first_copied =
        round_down(plan.image_address + program["startup_restart"], 32) - plan.image_address;
    // The copy starts at least 0x801 bytes past the kernel: an end of 0x12345 gives 0x12C45,
    // rounded down to 0x12C00. The added 1 stands for the mark that start-up keeps in bit 0 of the
    // kernel address while the caches wait, and matters only if the sum without it ends in 0xFF.
    const std::uint32_t copy = round_down(kernel_end + (plan.kernel_address > plan.image_address ? 1 : 0) + 0x900, 256);
    const bytes code = copy_of(byte_view(program.content).subspan(first_copied, 0x1000));
    // This works both ways: the code must be found there after a move and must not be there
    // otherwise.
    EXPECT_EQ(machine.read(copy, code.size()) == code, plan.moves_itself);
    if (plan.mode == HYP) {
        const std::uint32_t run_address = plan.moves_itself ? copy - first_copied : plan.image_address;
        EXPECT_EQ(report.number("hypervisor vectors"), run_address + program["handover_hyp_vectors"]);
    }
    return report;
}

struct processor {
    const char* name;
    std::uint32_t control_set;
    std::uint32_t control_cleared;
};

class every_processor : public testing::TestWithParam<processor> {};

TEST_P(every_processor, reaches_the_kernel_in_place_and_after_moving_out_of_its_way) {
    const auto [name, control_set, control_cleared] = GetParam();
    const board hardware = bare_board(name);

    // The probe kernel by itself shows the control register as the image finds it.
    qemu untouched(hardware);
    untouched.load(0x8000, probe_kernel());
    untouched.start_raw(0x8000, SVC, 0, 0);
    const std::uint32_t control_before = untouched.wait_for_kernel().number("control register");

    // Without a tree the image address is rounded down to 128 MiB and 0x8000 is added: 0x9000020
    // gives 0x8008000. In the third plan memory starts at 0x300000, so the guess of 0 lies outside
    // it; rounding up to 2 MiB gives 0x400000 and the kernel goes to 0x408000.
    for (const raw_boot& plan : {
             raw_boot{hardware, 0x900'0020, 0x800'8000, false},
             raw_boot{hardware, 0x800'8000, 0x800'8000, true},
             raw_boot{hardware, 0x3F'E000, 0x40'8000, true, SVC, memory_tree(0x30'0000)},
             raw_boot{hardware, 0x10'0000, 0x200'8000, false, SVC, memory_tree(0x200'0000)},
         }) {
        EXPECT_EQ(hex(boot(plan).number("control register")), hex((control_before | control_set) & ~control_cleared));
    }
}

INSTANTIATE_TEST_SUITE_P(raw_road, every_processor,
                         testing::Values(processor{"sa1110", 0x5030, 0xD}, processor{"ti925t", 0x5030, 0xD},
                                         processor{"arm926", 0x5030, 0xD}, processor{"arm946", 0x1020, 0xD},
                                         processor{"pxa270", 0x5030, 0xD}, processor{"arm1136", 0x40'5030, 0xF},
                                         processor{"arm1176", 0x40'5038, 0x1000'0007},
                                         processor{"cortex-r5", 0x40'5038, 0x1000'0007},
                                         processor{"cortex-a9", 0x40'5038, 0x1000'0007},
                                         processor{"cortex-a15", 0x40'5038, 0x1000'0007}),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so cortex-r5 becomes cortex_r5.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(raw_road, the_image_runs_at_its_link_address) {
    boot({bare_board("arm926"), 0, 0x8000, true});
    boot({bare_board("cortex-a9"), 0, 0x200'8000, false, SVC, memory_tree(0x200'0000)});
}

TEST(raw_road, the_kernel_starts_in_supervisor_mode_from_user_fiq_and_system_mode) {
    for (const std::uint32_t mode : {USER, FIQ, SYSTEM}) {
        boot({bare_board("sa1110"), 0x10'0000, 0x200'8000, false, mode, memory_tree(0x200'0000)});
        boot({bare_board("cortex-a9"), 0x800'8000, 0x800'8000, true, mode});
    }
}

TEST(raw_road, an_image_entered_in_hypervisor_mode_starts_the_kernel_in_it) {
    for (const raw_boot& plan : {raw_boot{virt_board(true), 0x4900'0000, 0x4800'8000, false, HYP},
                                 raw_boot{virt_board(true), 0x4800'8000, 0x4800'8000, true, HYP},
                                 raw_boot{virt_board(true), 0x4800'0020, 0x4800'8000, true, HYP}}) {
        const kernel_report report = boot(plan);
        EXPECT_EQ(report.number("control register"), 0);
        // Bit 12, the instruction cache, is on; bits 0 and 2, the MMU and the data cache, are off.
        EXPECT_EQ(report.number("sctlr") & 0x1005, 0x1000);
    }
}

TEST(raw_road, armv4_survives_a_tree_that_is_misaligned) {
    // The tree names memory at 0x2000000, but 4 bytes off its alignment it is passed over, so the
    // kernel goes to 0x8000. Its address still reaches the kernel in r2.
    boot({bare_board("sa1110"), 0x10'0000, 0x8000, false, SVC, memory_tree(0x200'0000), 4});
}

TEST(raw_road, the_guess_stands_for_damage_that_libfdt_does_not_notice) {
    for (const char* cpu : {"sa1110", "cortex-a15"}) {
        // The intact tree must first bring the kernel to 0x2008000; otherwise 0x8000 below would
        // prove nothing.
        boot({bare_board(cpu), 0x10'0000, 0x200'8000, false, SVC, memory_tree(0x200'0000)});
        for (const auto& [damage, tree] : unsafe_trees(0x200'0000)) {
            SCOPED_TRACE(damage);
            boot({bare_board(cpu), 0x10'0000, 0x8000, false, SVC, tree});
        }
    }
}

TEST(raw_road, a_kernel_may_end_just_below_the_code_that_unpacks_it) {
    for (const std::uint32_t overlap : {0U, 1U}) {
        // The size is no multiple of 16, so the history's overhang reaches into the start-up code.
        const std::uint32_t kernel_size = 0x1'0004;
        const image program = pack_image(probe_kernel(kernel_size + overlap));
        // Puts startup_relocated exactly at 0x8000 + 0x10004 = 0x18004. Without overlap the kernel
        // ends there and the image may stay; one byte more would overwrite that code, so the image
        // has to move.
        const std::uint32_t address = 0x8000 + kernel_size - program["startup_relocated"];
        boot({bare_board("arm926"), address, 0x8000, overlap != 0}, program);
    }
}

TEST(raw_road, kernels_of_a_few_kilobytes_and_of_many_megabytes_start) {
    boot({bare_board("cortex-a15"), 0, 0x8000, true}, pack_image(read_file(project_path("build/arm/probe.bin"))));
    boot({bare_board("cortex-a15"), 0x8000, 0x8000, true}, pack_image(probe_kernel(3'000'001)));
}

TEST(raw_road, u_boot_starts_the_image) {
    const image& program = usual_image();
    qemu machine(virt_board());
    machine.load(0x4040'0000, program.content);
    // The dash stands for no initial ramdisk. The tree is U-Boot's own, and bootz writes bootargs
    // into its chosen node.
    machine.start_u_boot("setenv bootargs from u-boot; bootz 0x40400000 - $fdtcontroladdr");
    const kernel_report report = machine.wait_for_kernel();

    // 0x40400000 rounded down to 128 MiB is 0x40000000, and 0x8000 is added.
    EXPECT_EQ(report.number("address"), 0x4000'8000);
    EXPECT_TRUE(machine.read(0x4000'8000, program.kernel.size()) == program.kernel);
    EXPECT_EQ(report.text("command line"), "from u-boot");
}

} // namespace
} // namespace orvex::test
