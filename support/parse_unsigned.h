#pragma once

#include <cstdint>

namespace orvex {

// As a base: "0x" before a hexadecimal digit selects 16, a leading "0" selects 8, anything else 10.
constexpr unsigned DETECT_BASE = 0;

// Reads the digits at `position` and moves it past them. Takes no spaces and no sign; a number too large wraps.
std::uint64_t parse_unsigned(const char*& position, unsigned base);

} // namespace orvex
