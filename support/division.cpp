/*
 * Divides by shifting and subtracting, one quotient bit per round from the top.
 */
#include "support/division.h"

namespace orvex {

std::uint64_t __aeabi_uidivmod(std::uint32_t dividend, std::uint32_t divisor) {
    if (divisor == 0)
        report_division_by_zero();

    std::uint32_t quotient = 0;
    std::uint32_t remainder = dividend;
    for (int bit = 31; bit >= 0; --bit) {
        // Shifting the remainder down cannot overflow, and a passed test proves that `divisor <<
        // bit` fits. 7 / 2: bit 1 leaves 3, bit 0 leaves 1, quotient 3.
        if (remainder >> bit >= divisor) {
            remainder -= divisor << bit;
            quotient |= std::uint32_t{1} << bit;
        }
    }
    return std::uint64_t{remainder} << 32 | quotient;
}

std::uint32_t __aeabi_uidiv(std::uint32_t dividend, std::uint32_t divisor) {
    return static_cast<std::uint32_t>(__aeabi_uidivmod(dividend, divisor));
}

} // namespace orvex
