// Numbers in the value of an option, with the base detected as parse_unsigned does. The boot itself has no such option.
#pragma once

#include <cstdint>

namespace orvex {

enum class int_option {
    none = 0,
    last = 1,
    before_comma = 2, // the comma has been skipped
    before_dash = 3,
};

// Takes one integer, which may be negative.
int_option take_int_option(const char*& position, std::int32_t& value);

// Takes a list such as "1,4-6,-2" into numbers[1] and on, as far as there is room; numbers[0] receives their count.
// With a size of 0 the whole list is counted and only that count is stored. Returns where it stopped.
const char* take_int_list(const char* text, std::uint32_t size, std::int32_t* numbers);

// Takes a number with an optional K, M, G, T, P or E behind it, in either case.
std::uint64_t parse_size_suffix(const char*& position);

} // namespace orvex
