#include "uefi_stub/format.h"

#include "support/parse_unsigned.h"
#include "support/text.h"
#include "uefi_stub/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace orvex {
namespace {

// Counts every byte, and stores those that fit.
struct output {
    char* buffer;
    std::uint32_t size;
    std::uint32_t count = 0;

    void put(char byte) {
        if (count < size)
            buffer[count] = byte;
        ++count;
    }

    void put(std::string_view text) {
        for (const char byte : text)
            put(byte);
    }

    void repeat(char byte, std::uint32_t times) {
        while (times-- != 0)
            put(byte);
    }
};

// Lets the list be passed by reference on every platform.
struct argument_list {
    std::va_list values;

    template <typename T>
    T take() {
        return va_arg(values, T);
    }
};

enum class qualifier {
    none,
    hh,
    h,
    l,
    ll,
};

struct conversion {
    bool left_justify = false;
    bool zero_fill = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    std::uint32_t width = 0;
    std::optional<std::uint32_t> precision;
    qualifier size = qualifier::none;
    char letter = '\0';
};

std::int32_t read_format_number(const char*& format, argument_list& arguments) {
    return take_prefix(format, "*") ? arguments.take<int>() : static_cast<std::int32_t>(parse_unsigned(format, 10));
}

void read_flags(const char*& format, conversion& field) {
    for (;;) {
        if (take_prefix(format, "-"))
            field.left_justify = true;
        else if (take_prefix(format, "0"))
            field.zero_fill = true;
        else if (take_prefix(format, "+"))
            field.plus = true;
        else if (take_prefix(format, " "))
            field.space = true;
        else if (take_prefix(format, "#"))
            field.alternate = true;
        else
            return;
    }
}

// `format` is just behind the "%", and ends up on the conversion letter.
conversion read_conversion(const char*& format, argument_list& arguments) {
    conversion field;
    read_flags(format, field);

    const std::int32_t width = read_format_number(format, arguments);
    field.left_justify |= width < 0;
    field.width = width < 0 ? 0 - static_cast<std::uint32_t>(width) : static_cast<std::uint32_t>(width);
    if (take_prefix(format, ".")) {
        if (const std::int32_t precision = read_format_number(format, arguments); precision >= 0)
            field.precision = precision;
    }
    field.zero_fill &= !field.left_justify && !field.precision;

    if (take_prefix(format, "h"))
        field.size = take_prefix(format, "h") ? qualifier::hh : qualifier::h;
    else if (take_prefix(format, "l"))
        field.size = take_prefix(format, "l") ? qualifier::ll : qualifier::l;
    field.letter = *format;
    return field;
}

// How much of the field's width is left beside `length` bytes.
std::uint32_t room_beside(const conversion& field, std::uint32_t length) {
    return field.width > length ? field.width - length : 0;
}

template <typename writer>
void put_justified(output& out, const conversion& field, std::uint32_t length, writer write_content) {
    out.repeat(' ', field.left_justify ? 0 : room_beside(field, length));
    write_content();
    out.repeat(' ', field.left_justify ? room_beside(field, length) : 0);
}

// Room for a 64-bit value in octal. It is filled from its end.
using digit_area = std::array<char, 22>;

// The multiplication is a division by 10, exact below 16389.
void emit_four_digits(char* end, std::uint32_t value) {
    for (int digit = 0; digit < 4; ++digit) {
        const std::uint32_t rest = value * 3277 >> 15;
        *--end = static_cast<char>('0' + (value - rest * 10));
        value = rest;
    }
}

// Returns the carry. The multiplication is a division by 10000, exact below 1,128,869,999.
std::uint32_t emit_digit_group(char* end, std::uint32_t value) {
    const auto carry = static_cast<std::uint32_t>(std::uint64_t{value} * 0x346D'C5D7 >> 43);
    emit_four_digits(end, value - carry * 10000);
    return carry;
}

// There is no 64-bit division to be had, so the value's four 16-bit limbs are summed up in base 10000, in which
// 2^16 is 6|5536, 2^32 is 42|9496|7296 and 2^48 is 281|4749|7671|0656.
std::string_view decimal_digits(std::uint64_t value, digit_area& area) {
    const auto low = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint32_t>(value >> 32);
    const std::array<std::uint32_t, 4> limb{low & 0xFFFF, low >> 16, high & 0xFFFF, high >> 16};

    char* const end = area.end();
    std::uint32_t carry = emit_digit_group(end, limb[0] + 5536 * limb[1] + 7296 * limb[2] + 656 * limb[3]);
    carry = emit_digit_group(end - 4, 6 * limb[1] + 9496 * limb[2] + 7671 * limb[3] + carry);
    carry = emit_digit_group(end - 8, 42 * limb[2] + 4749 * limb[3] + carry);
    carry = emit_digit_group(end - 12, 281 * limb[3] + carry);
    emit_four_digits(end - 16, carry);
    return {std::find_if(end - 20, end, [](char digit) { return digit != '0'; }), end};
}

// Without leading zeros, so none at all for 0.
std::string_view digits_of(std::uint64_t value, char letter, digit_area& area) {
    if (letter == 'd' || letter == 'i' || letter == 'u')
        return decimal_digits(value, area);

    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    const char lower_case = letter == 'X' ? 0 : 0x20;
    char* first = area.end();
    for (; value != 0; value = letter == 'o' ? value >> 3 : value >> 4)
        *--first = static_cast<char>(DIGITS[static_cast<std::size_t>(value & (letter == 'o' ? 7 : 15))] | lower_case);
    return {first, area.end()};
}

// `prefix` is the sign or the "0x".
void put_integer(output& out, const conversion& field, std::string_view prefix, std::uint64_t magnitude) {
    digit_area area;
    const std::string_view digits = digits_of(magnitude, field.letter, area);
    const auto digit_count = static_cast<std::uint32_t>(digits.size());

    std::uint32_t positions = std::max(field.precision.value_or(field.letter == 'p' ? 8 : 1), digit_count);
    if (field.alternate && field.letter == 'o' && positions == digit_count)
        ++positions;
    if (positions == 0 && prefix.starts_with('0'))
        prefix = {};
    const auto prefix_length = static_cast<std::uint32_t>(prefix.size());
    if (field.zero_fill)
        positions += room_beside(field, prefix_length + positions);

    put_justified(out, field, prefix_length + positions, [&] {
        out.put(prefix);
        out.repeat('0', positions - digit_count);
        out.put(digits);
    });
}

void put_signed(output& out, const conversion& field, argument_list& arguments) {
    std::int64_t value = field.size == qualifier::ll ? arguments.take<std::int64_t>() : arguments.take<int>();
    if (field.size == qualifier::h)
        value = static_cast<std::int16_t>(value);
    else if (field.size == qualifier::hh)
        value = static_cast<std::int8_t>(value); // NOLINT(bugprone-signed-char-misuse): it is a number

    if (value < 0)
        return put_integer(out, field, "-", 0 - static_cast<std::uint64_t>(value));
    const char* const unsigned_sign = field.space ? " " : "";
    put_integer(out, field, field.plus ? "+" : unsigned_sign, static_cast<std::uint64_t>(value));
}

void put_unsigned(output& out, const conversion& field, argument_list& arguments) {
    const qualifier size = field.letter == 'p' ? qualifier::none : field.size;
    std::uint64_t value = size == qualifier::ll ? arguments.take<std::uint64_t>() : arguments.take<unsigned>();
    if (size == qualifier::h)
        value = static_cast<std::uint16_t>(value);
    else if (size == qualifier::hh)
        value = static_cast<std::uint8_t>(value);

    const char* const hex_prefix = field.letter == 'X' ? "0X" : "0x";
    const bool has_prefix = field.alternate && field.letter != 'u' && field.letter != 'o';
    put_integer(out, field, has_prefix ? hex_prefix : "", value);
}

void put_text(output& out, const conversion& field, std::string_view text) {
    put_justified(out, field, static_cast<std::uint32_t>(text.size()), [&] { out.put(text); });
}

// A character of several bytes is stored whole and with room for the NUL behind it, or the text ends before it.
void put_utf8(output& out, char32_t code) {
    const std::uint32_t length = utf8_length(code);
    if (length == 1)
        return out.put(static_cast<char>(code));
    if (out.count >= out.size || out.size - out.count <= length) {
        out.put('\0');
        out.count += length - 1;
        return;
    }
    std::uint32_t shift = UTF8_CONTINUATION_BITS * (length - 1);
    out.put(static_cast<char>(0xFF00U >> length | code >> shift));
    while (shift != 0) {
        shift -= UTF8_CONTINUATION_BITS;
        out.put(static_cast<char>(UTF8_CONTINUATION | (code >> shift & UTF8_CONTINUATION_VALUE)));
    }
}

// Reads no unit beyond those that fit in `limit` bytes, so with a precision the text needs no NUL.
std::uint32_t measure_utf16(const std::uint8_t* text, std::uint32_t limit) {
    std::uint32_t length = 0;
    while (length < limit && load_le16(text) != 0) {
        if (is_high_surrogate(load_le16(text)) && limit - length < LONGEST_UTF8)
            break;
        const std::uint32_t more = utf8_length(take_utf16(text));
        if (more > limit - length)
            break;
        length += more;
    }
    return length;
}

void put_utf16(output& out, const conversion& field, const void* units, std::uint32_t limit) {
    const auto* text = static_cast<const std::uint8_t*>(units);
    const std::uint32_t length = measure_utf16(text, limit);
    put_justified(out, field, length, [&] {
        for (const std::uint32_t end = out.count + length; out.count != end;)
            put_utf8(out, take_utf16(text));
    });
}

void put_character(output& out, const conversion& field, argument_list& arguments) {
    const int value = arguments.take<int>();
    if (field.size == qualifier::l) {
        const std::array<char16_t, 2> text{static_cast<char16_t>(value), 0};
        return put_utf16(out, field, text.data(), INT32_MAX);
    }
    const auto byte = static_cast<char>(value);
    put_text(out, field, {&byte, 1});
}

void put_string(output& out, const conversion& field, argument_list& arguments) {
    constexpr std::string_view NULL_TEXT = "(null)";
    const auto* const text = arguments.take<const void*>();
    const std::uint32_t limit = field.precision.value_or(INT32_MAX);
    if (text == nullptr)
        return put_text(out, field, limit >= NULL_TEXT.size() ? NULL_TEXT : "");
    if (field.size == qualifier::l)
        return put_utf16(out, field, text, limit);
    const auto* const bytes = static_cast<const char*>(text);
    put_text(out, field, {bytes, strnlen(bytes, limit)});
}

// False for a letter that is no conversion.
bool put_conversion(output& out, const conversion& field, argument_list& arguments) {
    switch (field.letter) {
    case 'd':
    case 'i':
        put_signed(out, field, arguments);
        return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'p':
        put_unsigned(out, field, arguments);
        return true;
    case 'c':
        put_character(out, field, arguments);
        return true;
    case 's':
        put_string(out, field, arguments);
        return true;
    default:
        return false;
    }
}

} // namespace

std::int32_t format_to_buffer(char* buffer, std::uint32_t size, const char* format, std::va_list arguments) {
    output out{buffer, size};
    argument_list remaining;
    va_copy(remaining.values, arguments);
    for (; *format != '\0'; ++format) {
        if (!take_prefix(format, "%") || *format == '%')
            out.put(*format);
        else if (!put_conversion(out, read_conversion(format, remaining), remaining))
            break;
    }
    va_end(remaining.values);

    if (size != 0)
        buffer[std::min(size - 1, out.count)] = '\0';
    return static_cast<std::int32_t>(out.count);
}

std::int32_t format_string(char* buffer, std::uint32_t size, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::int32_t length = format_to_buffer(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

} // namespace orvex
