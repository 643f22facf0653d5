/*
 * Runs the assembled hypervisor service on a processor model and compares the operations it
 * performs, in order, with the expected ones. Each test installs the service in a mode that it
 * sets beforehand. The model keeps its registers between the calls of a test, so the vectors that
 * installing sets are the ones a later hvc reaches.
 */
#include "tests/emulator/cpu_model.h"

#include <gmock/gmock.h>

namespace orvex::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class hyp_service : public testing::Test {
protected:
    void install(std::uint32_t mode) {
        cpu.cpsr = mode;
        cpu.call("install_hyp_service", {4, 7});
    }

    // Skips the nine writes that the first test lists.
    std::vector<std::string> after_the_common_part() { return {cpu.operations.begin() + 9, cpu.operations.end()}; }

    // A multiple of 32 but not of 64: HVBAR holds no finer address.
    cpu_model cpu{usual_image(), 0x4000'0020};
};

TEST_F(hyp_service, installing_switches_every_trap_off_in_hypervisor_mode_and_does_nothing_elsewhere) {
    // HDCR keeps its low five bits: 0xF86 becomes 0x6.
    cpu.cp15 = {{"MIDR", 0x412F'C0F1}, {"MPIDR", 0x8000'0102}, {"HDCR", 0xF86}, {"SCTLR", 0x00D8'01D8}};
    install(SVC);
    EXPECT_THAT(cpu.operations, IsEmpty());

    install(HYP);
    EXPECT_THAT(cpu.operations,
                ElementsAre("HVBAR=" + hex(cpu.address_of("hyp_service_vectors")), "HCR=0x0", "HCPTR=0x0", "HSTR=0x0",
                            "HSCTLR=0x0", "HDCR=0x6", "SCTLR=0xc00078", "VPIDR=0x412fc0f1", "VMPIDR=0x80000102"));
}

TEST_F(hyp_service, the_virtual_interrupt_interface_is_switched_off_only_if_it_can_be_reached) {
    cpu.cp15 = {{"ID_PFR1", 0x1000'0000}, {"ICC_HSRE", 0x6}};
    // The service can tell from reading ICC_HSRE back that the write did not stick, and must then
    // leave ICH_HCR alone.
    cpu.ignores_writes = {"ICC_HSRE"};
    install(HYP);
    EXPECT_THAT(after_the_common_part(), ElementsAre("ICC_HSRE=0xf", "isb"));

    cpu.ignores_writes.clear();
    install(HYP);
    EXPECT_THAT(after_the_common_part(), ElementsAre("ICC_HSRE=0xf", "isb", "ICH_HCR=0x0"));
}

TEST_F(hyp_service, a_call_moves_the_vectors_jumps_or_is_refused) {
    install(HYP);
    cpu.cpsr = SVC;

    cpu.load(0x1000, le32(0xE140'0070)); // hvc #0
    // 2 is no request that the service knows, so r0 comes back with the error value.
    cpu.set_reg(0, 2);
    EXPECT_EQ(cpu.run(0x1000, 0x1004), "");
    EXPECT_EQ(cpu.reg(0), 0x0BAD'CA11);
    EXPECT_THAT(cpu.operations, ElementsAre("hvc", "eret"));

    cpu.set_reg(0, 0x2000);
    EXPECT_EQ(cpu.run(cpu.address_of("hyp_service_jump"), 0x2000), "");
    EXPECT_EQ(cpu.cpsr & 0x1F, HYP);

    cpu.cpsr = SVC;
    cpu.set_reg(0, 0x3020);
    cpu.call("hyp_service_set_vectors", {0, 1});
    EXPECT_THAT(cpu.operations, ElementsAre("hvc", "HVBAR=0x3020", "eret"));
    EXPECT_EQ(cpu.cpsr, SVC);
    EXPECT_EQ(cpu.reg(0), 0);
    EXPECT_EQ(cpu.reg(1), 0x3020);
}

} // namespace
} // namespace orvex::test
