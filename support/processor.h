// The processor's registers, as far as compiled code needs them. The tests on the host link their own.
#pragma once

#include "support/arm_registers.h"

#include <cstdint>

namespace orvex {

extern "C" std::uint32_t read_cpsr();
extern "C" std::uint32_t read_sctlr();
extern "C" std::uint32_t read_hsctlr(); // in hypervisor mode only
extern "C" std::uint32_t read_id_mmfr0();

constexpr bool is_hyp_mode(std::uint32_t cpsr) {
    return (cpsr & PSR_MODE_MASK) == PSR_MODE_HYP;
}

// The system control register that governs the mode in `cpsr`, which is the current one.
inline std::uint32_t read_control_register(std::uint32_t cpsr) {
    return is_hyp_mode(cpsr) ? read_hsctlr() : read_sctlr();
}

} // namespace orvex
