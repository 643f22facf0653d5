/*
 * Reads a number by turning each character into a value and comparing that with the base, so a
 * foreign character, a digit too high or the NUL ends the loop.
 */
#include "support/parse_unsigned.h"

#include "support/char_class.h"

namespace orvex {
namespace {

// No base exceeds it, so it fails every `< base` test.
constexpr unsigned NOT_A_DIGIT = ~0U;

unsigned digit_value(char character) {
    if (is_of_class(character, CHAR_DIGIT))
        return static_cast<unsigned>(character - '0');
    if (is_of_class(character, CHAR_HEX_LETTER))
        return static_cast<unsigned>(character - (is_of_class(character, CHAR_UPPER) ? 'A' : 'a') + 10);
    return NOT_A_DIGIT;
}

bool has_hex_prefix(const char* text) {
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

unsigned detect_base(const char* text) {
    // "0xg" is thus the octal 0 and reading stops at the x; with base 16 given, the prefix is
    // skipped all the same.
    if (has_hex_prefix(text) && digit_value(text[2]) != NOT_A_DIGIT)
        return 16;
    return text[0] == '0' ? 8 : 10;
}

} // namespace

std::uint64_t parse_unsigned(const char*& position, unsigned base) {
    if (base == DETECT_BASE)
        base = detect_base(position);
    if (base == 16 && has_hex_prefix(position))
        position += 2;

    std::uint64_t value = 0;
    for (; digit_value(*position) < base; ++position)
        value = value * base + digit_value(*position);
    return value;
}

} // namespace orvex
