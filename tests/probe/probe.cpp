// The probe kernel: reports what it was handed, and ends the emulation. Runs at any address, on ARMv4 and later.

#include "support/address.h"
#include "support/processor.h"
#include "tests/probe/report.h"
#include "tests/probe/tree_reader.h"
#include "tests/probe/uefi_report.h"

namespace probe {
namespace {

const char* mode_remark(std::uint32_t cpsr) {
    if (orvex::is_hyp_mode(cpsr))
        return " (hypervisor mode)";
    return (cpsr & PSR_MODE_MASK) == PSR_MODE_SVC ? " (supervisor mode)" : " (another mode)";
}

void report_processor() {
    const std::uint32_t cpsr = orvex::read_cpsr();
    report("cpsr", cpsr, mode_remark(cpsr));
    const std::uint32_t control = orvex::read_control_register(cpsr);
    const bool is_off = (control & (SCTLR_M | SCTLR_C)) == 0;
    report("control register", control, is_off ? " (MMU and data cache off)" : " (MMU or data cache ON)");
    if (orvex::is_hyp_mode(cpsr)) {
        std::uint32_t hvbar = 0;
        asm("mrc p15, 4, %0, c12, c0, 0" : "=r"(hvbar));
        report("hypervisor vectors", hvbar);
        report("sctlr", orvex::read_sctlr());
    }
}

void report_tree(const std::uint8_t* tree) {
    if (tree_size(tree) == 0) {
        report("device tree", "none");
        return;
    }
    report("device tree size", tree_size(tree));
    if (const auto bootargs = find_property(tree, "chosen", "bootargs"); !bootargs.empty())
        report("command line", reinterpret_cast<const char*>(bootargs.data()));
    report_uefi_handover(tree);
}

} // namespace

extern "C" [[noreturn]] void probe_main(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t address) {
    report("address", address);
    report("r0", r0);
    report("r1", r1, " (machine number)");
    report("r2", r2, " (device tree)");
    report_processor();
    report_tree(orvex::pointer_to<const std::uint8_t>(r2));
    report("started", "yes");
    end_emulation();
}

} // namespace probe
