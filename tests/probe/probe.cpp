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

// How long the boot took, on a processor that has the generic timer.
void report_timer() {
    constexpr std::uint32_t HAS_FEATURE_REGISTERS = 0x000F'0000;
    constexpr std::uint32_t HAS_TIMER = 0x000F'0000;
    std::uint32_t id = 0;
    asm("mrc p15, 0, %0, c0, c0, 0" : "=r"(id));
    // Older processors lack the feature register read next, so the probe may go on only if all
    // four bits of this field are set.
    if ((id & HAS_FEATURE_REGISTERS) != HAS_FEATURE_REGISTERS)
        return;
    asm volatile("mrc p15, 0, %0, c0, c1, 1" : "=r"(id));
    if ((id & HAS_TIMER) == 0)
        return;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // ARMv4 has no mrrc, so the assembler is switched to ARMv7 for this one instruction and back.
    // The counter has 64 bits, of which the report keeps the low 32.
    asm volatile(".arch armv7-a\n mrrc p15, 1, %0, %1, c14\n .arch armv4" : "=r"(low), "=r"(high));
    report("timer ticks", low);
}

void report_processor() {
    const std::uint32_t cpsr = orvex::read_cpsr();
    report("cpsr", cpsr, mode_remark(cpsr));
    const std::uint32_t control = orvex::read_control_register(cpsr);
    const bool is_off = (control & (SCTLR_M | SCTLR_C)) == 0;
    report("control register", control, is_off ? " (MMU and data cache off)" : " (MMU or data cache ON)");
    // The hypervisor's vector base cannot be read from supervisor mode, where the access would be
    // an undefined instruction.
    if (orvex::is_hyp_mode(cpsr)) {
        std::uint32_t hvbar = 0;
        asm("mrc p15, 4, %0, c12, c0, 0" : "=r"(hvbar));
        report("hypervisor vectors", hvbar);
        report("sctlr", orvex::read_sctlr());
    }
}

void report_tree(const std::uint8_t* tree) {
    // A null pointer or a wrong magic number ends here, before find_property() follows offsets
    // from the header.
    if (tree_size(tree) == 0) {
        report("device tree", "none");
        return;
    }
    report("device tree size", tree_size(tree));
    // The value is printed as a C string and relies on the zero that ends a string property.
    if (const auto bootargs = find_property(tree, "chosen", "bootargs"); !bootargs.empty())
        report("command line", reinterpret_cast<const char*>(bootargs.data()));
    report_uefi_handover(tree);
}

} // namespace

extern "C" [[noreturn]] void probe_main(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t address) {
    // Comes first so that the output of the other reports does not add to the measured time.
    report_timer();
    report("address", address);
    report("r0", r0);
    report("r1", r1, " (machine number)");
    report("r2", r2, " (device tree)");
    report_processor();
    report_tree(orvex::pointer_to<const std::uint8_t>(r2));
    // Must stay the last report: the host takes this key as the sign that the others were printed.
    report("started", "yes");
    end_emulation();
}

} // namespace probe
