#include "boot/halt.h"

#include "support/division.h"

namespace orvex {

[[gnu::noinline]] void announce(const char* text) {
    for (const volatile char* next = text; *next != '\0'; ++next) {
    }
}

[[gnu::noinline]] void halt_with_message(const char* message) {
    announce("\n\n");
    announce(message);
    announce("\n\n -- System halted");
    register const char* const in_r0 asm("r0") = message;
    asm volatile("halted: b halted" : : "r"(in_r0));
    __builtin_unreachable();
}

void report_division_by_zero() {
    halt_with_message("Attempting division by 0!");
}

void report_buffer_overflow() {
    halt_with_message("detected buffer overflow");
}

} // namespace orvex
