/*
 * Fills at compile time a table that gives each character code the bits of all its classes. Ranges
 * include both ends, and marks add up: 'A' gets 0x01 and 0x40, so 0x41, and a tab gets 0x08 and
 * 0x20, so 0x28.
 */
#include "support/char_class.h"

#include <initializer_list>

namespace orvex {

constinit const std::array<std::uint8_t, 256> char_class_table = [] {
    struct range {
        unsigned first;
        unsigned last;
    };
    std::array<std::uint8_t, 256> table{};
    const auto mark = [&table](char_class bit, std::initializer_list<range> ranges) {
        for (const range& codes : ranges) {
            // `code` is wider than a byte, so the loop can step past 0xFF and end.
            for (unsigned code = codes.first; code <= codes.last; ++code)
                table[code] |= bit;
        }
    };
    mark(CHAR_UPPER, {{'A', 'Z'}, {0xC0, 0xD6}, {0xD8, 0xDE}});
    mark(CHAR_LOWER, {{'a', 'z'}, {0xDF, 0xF6}, {0xF8, 0xFF}});
    mark(CHAR_DIGIT, {{'0', '9'}});
    mark(CHAR_CONTROL, {{0x00, 0x1F}, {0x7F, 0x7F}});
    mark(CHAR_PUNCTUATION, {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}, {0xA1, 0xBF}, {0xD7, 0xD7}, {0xF7, 0xF7}});
    mark(CHAR_WHITESPACE, {{'\t', '\r'}, {' ', ' '}, {0xA0, 0xA0}});
    mark(CHAR_HEX_LETTER, {{'A', 'F'}, {'a', 'f'}});
    mark(CHAR_HARD_SPACE, {{' ', ' '}, {0xA0, 0xA0}});
    return table;
}();

} // namespace orvex
