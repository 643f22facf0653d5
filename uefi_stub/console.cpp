#include "uefi_stub/console.h"

#include "uefi_stub/format.h"
#include "uefi_stub/stub.h"
#include "uefi_stub/unicode.h"

#include <bit>

namespace orvex {
namespace {

constexpr char LEVEL_MARKER = '\001';
constexpr char CONTINUATION = 'c';
constexpr std::size_t FULL_CHUNK = 126;
constexpr std::uint32_t MESSAGE_BUFFER_SIZE = 256;

// Takes one valid sequence, or else one byte.
char32_t take_utf8(const char*& text) {
    const auto first = static_cast<std::uint8_t>(*text++);
    const auto length = static_cast<std::uint32_t>(std::countl_one(first));
    if (length < 2 || length > LONGEST_UTF8)
        return first;

    char32_t code = first & 0x7FU >> length;
    for (std::uint32_t i = 0; i < length - 1; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & ~UTF8_CONTINUATION_VALUE) != UTF8_CONTINUATION)
            return first;
        code = code << UTF8_CONTINUATION_BITS | (next & UTF8_CONTINUATION_VALUE);
    }
    if (code > LAST_CODE_POINT || is_surrogate(code) || utf8_length(code) != length)
        return first;
    text += length - 1;
    return code;
}

} // namespace

std::int32_t console_log_level = DEFAULT_LOG_LEVEL;

efi_status console_write_utf16(const char16_t* text) {
    return system_table->con_out->output_string(system_table->con_out, text);
}

void console_write_utf8(const char* text) {
    // A character's two units always go out together, so a chunk can run one over.
    std::array<char16_t, FULL_CHUNK + 2> chunk;
    std::size_t used = 0;
    while (*text != '\0') {
        char32_t code = take_utf8(text);
        if (code == '\n')
            chunk[used++] = '\r';
        if (code >= FIRST_PAIRED) {
            chunk[used++] = static_cast<char16_t>(FIRST_HIGH_SURROGATE + ((code - FIRST_PAIRED) >> SURROGATE_BITS));
            code = FIRST_LOW_SURROGATE + code % (1U << SURROGATE_BITS);
        }
        chunk[used++] = static_cast<char16_t>(code);

        if (used >= FULL_CHUNK || *text == '\0') {
            chunk[used] = 0;
            (void)console_write_utf16(chunk.data());
            used = 0;
        }
    }
}

std::int32_t log_message(const char* format, ...) {
    if (format[0] == LEVEL_MARKER && format[1] >= '0' && format[1] <= '7') {
        if (format[1] - '0' >= console_log_level)
            return 0;
        console_write_utf8("EFI stub: ");
        format += 2;
    } else if (format[0] == LEVEL_MARKER && format[1] == CONTINUATION) {
        format += 2;
    }

    std::array<char, MESSAGE_BUFFER_SIZE> message;
    std::va_list arguments;
    va_start(arguments, format);
    const std::int32_t length = format_to_buffer(message.data(), MESSAGE_BUFFER_SIZE, format, arguments);
    va_end(arguments);

    console_write_utf8(message.data());
    if (static_cast<std::uint32_t>(length) < MESSAGE_BUFFER_SIZE)
        return length;
    console_write_utf8("[Message truncated]\n");
    return -1;
}

} // namespace orvex
