// Reading NUL-terminated 8-bit texts, and lists of items separated by commas.
#pragma once

#include <cstring>

namespace orvex {

inline bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Moves `text` past the prefix if it starts with it.
inline bool take_prefix(const char*& text, const char* prefix) {
    if (!starts_with(text, prefix))
        return false;
    text += std::strlen(prefix);
    return true;
}

inline bool is_end_of_item(const char* text) {
    return *text == '\0' || *text == ',';
}

// The item after the next comma, or the NUL.
inline const char* next_item(const char* text) {
    while (!is_end_of_item(text))
        ++text;
    return *text == ',' ? text + 1 : text;
}

} // namespace orvex
