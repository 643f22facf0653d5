#pragma once

#include "support/bytes.h"

namespace orvex {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr char32_t FIRST_HIGH_SURROGATE = 0xD800;
constexpr char32_t FIRST_LOW_SURROGATE = 0xDC00;
constexpr char32_t FIRST_AFTER_SURROGATES = 0xE000;
constexpr char32_t FIRST_PAIRED = 0x1'0000;
constexpr char32_t LAST_CODE_POINT = 0x10'FFFF;
constexpr unsigned SURROGATE_BITS = 10;

constexpr std::uint32_t LONGEST_UTF8 = 4;
constexpr std::uint8_t UTF8_CONTINUATION = 0x80;
constexpr std::uint8_t UTF8_CONTINUATION_VALUE = 0x3F;
constexpr unsigned UTF8_CONTINUATION_BITS = 6;

constexpr bool is_surrogate(char32_t code) {
    return code >= FIRST_HIGH_SURROGATE && code < FIRST_AFTER_SURROGATES;
}

constexpr bool is_high_surrogate(char32_t code) {
    return is_surrogate(code) && code < FIRST_LOW_SURROGATE;
}

constexpr std::uint32_t utf8_length(char32_t code) {
    if (code < 0x80)
        return 1;
    if (code < 0x800)
        return 2;
    return code < FIRST_PAIRED ? 3 : 4;
}

// Takes one character from UTF-16 text at any alignment; U+FFFD for half a pair. After a high surrogate the next
// unit must be there to be read.
inline char32_t take_utf16(const std::uint8_t*& text) {
    const char32_t first = load_le16(text);
    text += sizeof(char16_t);
    if (!is_high_surrogate(first))
        return is_surrogate(first) ? REPLACEMENT_CHARACTER : first;

    const char32_t second = load_le16(text);
    if (!is_surrogate(second) || is_high_surrogate(second))
        return REPLACEMENT_CHARACTER;
    text += sizeof(char16_t);
    return FIRST_PAIRED + ((first - FIRST_HIGH_SURROGATE) << SURROGATE_BITS) + (second - FIRST_LOW_SURROGATE);
}

} // namespace orvex
