// The boot core has no output device. Its texts are for whoever looks with a debugger.
#pragma once

namespace orvex {

// Reads the text and writes it nowhere; a breakpoint here shows the progress of a boot.
void announce(const char* text);

// Spins for ever at the symbol `halted`, with the message's address in r0. Changes no other state.
extern "C" [[noreturn]] void halt_with_message(const char* message);

[[noreturn]] void report_buffer_overflow();

} // namespace orvex
