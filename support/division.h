// The cores that we support need not have a divide instruction, so the compiler turns `/` and `%` into these calls.
#pragma once

#include <cstdint>

namespace orvex {

extern "C" std::uint32_t __aeabi_uidiv(std::uint32_t dividend, std::uint32_t divisor);

// The quotient in the low half (r0), the remainder in the high half (r1).
extern "C" std::uint64_t __aeabi_uidivmod(std::uint32_t dividend, std::uint32_t divisor);

// Supplied by the program that links this code.
[[noreturn]] void report_division_by_zero();

} // namespace orvex
