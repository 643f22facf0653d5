// Output and exit through the emulator itself, which works on every machine and in every privileged mode.
#pragma once

#include <cstdint>

namespace probe {

void print(const char* text);
void print_hex(std::uint32_t value);
[[noreturn]] void end_emulation();

} // namespace probe
