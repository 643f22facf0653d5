/*
 * Passes output and exit requests to the emulator by a supervisor call, with the operation in r0
 * and its argument in r1.
 */
#include "tests/probe/semihosting.h"

#include "support/address.h"

#include <array>

namespace probe {
namespace {

constexpr std::uint32_t WRITE_TEXT = 0x04;
constexpr std::uint32_t EXIT = 0x18;
constexpr std::uint32_t FINISHED_NORMALLY = 0x20026;

void call_emulator(std::uint32_t operation, std::uint32_t argument) {
    register std::uint32_t r0 asm("r0") = operation;
    register const std::uint32_t r1 asm("r1") = argument;
    // The memory clobber makes the compiler store the text before the emulator reads it.
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
}

} // namespace

void print(const char* text) {
    call_emulator(WRITE_TEXT, orvex::address_of(text));
}

void print_hex(std::uint32_t value) {
    // Digits fill places 9 down to 2, and place 10 stays zero as the terminator: 0x1F prints as
    // "0x0000001f".
    std::array<char, 11> text{"0x"};
    for (std::size_t place = 9; place >= 2; --place, value >>= 4)
        text[place] = "0123456789abcdef"[value & 0xF];
    print(text.data());
}

void end_emulation() {
    for (;;)
        call_emulator(EXIT, FINISHED_NORMALLY);
}

} // namespace probe
