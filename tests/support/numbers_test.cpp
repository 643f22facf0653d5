/*
 * Checks number parsing, the character table and the ARM division helpers on the host, mostly
 * against the host's own classification and arithmetic. Where the host offers no comparison, the
 * expected values are written out. Division by zero is made visible by a handler that throws.
 */
#include "support/char_class.h"
#include "support/division.h"
#include "support/parse_unsigned.h"

#include <gtest/gtest.h>

namespace orvex {

struct division_by_zero {};

// Throwing leaves the division routine at once and lets EXPECT_THROW see that the handler was
// called.
void report_division_by_zero() {
    throw division_by_zero{};
}

namespace {

TEST(parse_unsigned, reads_the_digits_of_its_base_and_stops_at_anything_else) {
    // Base 0 goes by the prefix: "0178" is octal 17, or 15, and stops at the 8. In "0xg" no hex
    // digit follows, so just the 0 is consumed. Overflow wraps modulo 2^64, which turns
    // 18446744073709551617 into 1.
    const struct {
        const char* text;
        unsigned base;
        std::uint64_t value;
        const char* rest;
    } cases[]{
        {"129,", 0, 129, ","},
        {"0x1fG", 0, 31, "G"},
        {"0XaB", 0, 171, ""},
        {"0178", 0, 15, "8"},
        {"0xg", 0, 0, "xg"},
        {"0x10", 16, 16, ""},
        {"0x10", 10, 0, "x10"},
        {"010a", 10, 10, "a"},
        {" 1", 0, 0, " 1"},
        {"-1", 0, 0, "-1"},
        {"", 0, 0, ""},
        {"18446744073709551615", 10, UINT64_MAX, ""},
        {"18446744073709551617", 10, 1, ""},
    };
    for (const auto& [text, base, value, rest] : cases) {
        const char* position = text;
        EXPECT_EQ(parse_unsigned(position, base), value) << text;
        EXPECT_STREQ(position, rest) << text;
    }
}

TEST(char_class_table, agrees_with_the_host_on_ascii_and_knows_the_hard_space) {
    for (int code = 0; code < 128; ++code) {
        // The host's functions return an unspecified nonzero value, so it is reduced to the
        // table's bit. 'A' must have the bits for upper case and hex letter, '7' just the one for
        // digits.
        const auto bit = [](int is_set, char_class which) { return is_set != 0 ? which : 0; };
        EXPECT_EQ(char_class_table[static_cast<std::size_t>(code)],
                  bit(std::isupper(code), CHAR_UPPER) | bit(std::islower(code), CHAR_LOWER) |
                      bit(std::isdigit(code), CHAR_DIGIT) | bit(std::iscntrl(code), CHAR_CONTROL) |
                      bit(std::ispunct(code), CHAR_PUNCTUATION) | bit(std::isspace(code), CHAR_WHITESPACE) |
                      bit(std::isxdigit(code) && std::isalpha(code), CHAR_HEX_LETTER) |
                      bit(code == ' ', CHAR_HARD_SPACE))
            << code;
    }
    // These codes lie beyond ASCII, where the host's answer depends on its locale, so they are
    // checked against fixed values.
    EXPECT_EQ(char_class_table[0x85], 0);
    EXPECT_EQ(char_class_table[0xA0], CHAR_WHITESPACE | CHAR_HARD_SPACE);
}

TEST(division, agrees_with_the_host_and_reports_a_zero_divisor) {
    // The values around 0x80000000 would expose a signed comparison or a bit lost in shifting.
    const std::vector<std::uint32_t> values{1, 2, 3, 40, 48, 4095, 0x7FFF'FFFF, 0x8000'0000, 0x8000'0001, 0xFFFF'FFFF};
    for (const std::uint32_t divisor : values) {
        for (const std::uint32_t dividend : values) {
            EXPECT_EQ(__aeabi_uidiv(dividend, divisor), dividend / divisor);
            // The remainder is in the high word and the quotient in the low one: 48 by 40 gives
            // 0x0000000800000001.
            EXPECT_EQ(__aeabi_uidivmod(dividend, divisor),
                      std::uint64_t{dividend % divisor} << 32 | dividend / divisor);
        }
    }
    EXPECT_THROW(__aeabi_uidiv(0, 0), division_by_zero);
}

} // namespace
} // namespace orvex
