#include "uefi_stub/option_values.h"

#include "support/parse_unsigned.h"
#include "support/text.h"

#include <algorithm>

namespace orvex {

int_option take_int_option(const char*& position, std::int32_t& value) {
    const char* digits = position;
    const bool is_negative = take_prefix(digits, "-");
    const char* end = digits;
    const std::uint64_t magnitude = parse_unsigned(end, DETECT_BASE);
    if (end == digits)
        return int_option::none;

    value = static_cast<std::int32_t>(is_negative ? 0 - magnitude : magnitude);
    position = end;
    if (take_prefix(position, ","))
        return int_option::before_comma;
    return *position == '-' ? int_option::before_dash : int_option::last;
}

const char* take_int_list(const char* text, std::uint32_t size, std::int32_t* numbers) {
    const std::int64_t room = size == 0 ? INT32_MAX : size - 1;
    std::int64_t count = 0;
    for (int_option found = int_option::before_comma; found == int_option::before_comma && count < room;) {
        std::int32_t first = 0;
        found = take_int_option(text, first);
        std::int32_t last = first;
        if (found == int_option::before_dash)
            found = take_int_option(++text, last);
        if (found == int_option::none || last < first)
            break;

        const std::int64_t taken = std::min(std::int64_t{last} - first + 1, room - count);
        for (std::int64_t i = 0; size != 0 && i < taken; ++i)
            numbers[1 + count + i] = static_cast<std::int32_t>(first + i);
        count += taken;
    }
    numbers[0] = static_cast<std::int32_t>(count);
    return text;
}

std::uint64_t parse_size_suffix(const char*& position) {
    const std::uint64_t number = parse_unsigned(position, DETECT_BASE);
    std::uint64_t scaled = number;
    for (const char suffix : {'K', 'M', 'G', 'T', 'P', 'E'}) {
        scaled <<= 10;
        if (*position == suffix || *position == suffix - 'A' + 'a') {
            ++position;
            return scaled;
        }
    }
    return number;
}

} // namespace orvex
