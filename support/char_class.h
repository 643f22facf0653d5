// The classes of the 256 Latin-1 characters.
#pragma once

#include <array>
#include <cstdint>

namespace orvex {

// Eight classes of one bit each fill the table's byte, so a ninth needs a wider entry.
enum char_class : std::uint8_t {
    CHAR_UPPER = 0x01,
    CHAR_LOWER = 0x02,
    CHAR_DIGIT = 0x04,
    CHAR_CONTROL = 0x08,
    CHAR_PUNCTUATION = 0x10,
    CHAR_WHITESPACE = 0x20,
    CHAR_HEX_LETTER = 0x40,
    CHAR_HARD_SPACE = 0x80,
};

extern const std::array<std::uint8_t, 256> char_class_table;

inline bool is_of_class(char character, char_class wanted) {
    // Where char is signed, codes from 0x80 up would index before the table without the cast.
    return (char_class_table[static_cast<unsigned char>(character)] & wanted) != 0;
}

} // namespace orvex
