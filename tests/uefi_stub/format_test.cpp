#include "uefi_stub/format.h"

#include <gtest/gtest.h>

#include <random>

namespace orvex::test {
namespace {

template <typename... types>
std::string formatted(const char* format, types... values) {
    std::string text(static_cast<std::size_t>(format_string(nullptr, 0, format, values...)) + 1, '?');
    const auto length = format_string(text.data(), static_cast<std::uint32_t>(text.size()), format, values...);
    EXPECT_EQ(text.back(), '\0');
    return text.substr(0, static_cast<std::size_t>(length));
}

template <typename type>
std::string by_the_host(const std::string& format, type value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    return text.data();
}

TEST(formatter, prints_integers_as_the_hosts_printf_does_under_every_mix_of_flags) {
    for (const std::string flags : {"", "-", "0", "+", " ", "#", "-0", "+ 0", "#0", "-#+"}) {
        for (const std::string size : {"", "1", "9", ".0", ".", ".5", "9.3"}) {
            for (const std::string kind : {"d", "i", "u", "o", "x", "X", "hd", "hhd", "hu", "hhx"}) {
                for (const int value : {0, 1, -1, 8, 255, -42, 0x1FF, 0x1'8000, INT32_MIN, INT32_MAX}) {
                    // The host leaves the prefix off a zero.
                    if (flags.find('#') != std::string::npos && std::tolower(kind.back()) == 'x' && (value & 0xFF) == 0)
                        continue;
                    const std::string format = std::string("%").append(flags).append(size).append(kind);
                    ASSERT_EQ(formatted(format.c_str(), value), by_the_host(format, value)) << format;
                }
            }
        }
    }
}

TEST(formatter, prints_64_bit_integers_without_dividing) {
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> values{0, UINT64_MAX, std::uint64_t{1} << 63, 9'999'999'999'999'999'999U};
    for (int i = 0; i < 20'000; ++i)
        values.push_back(random() >> (i % 64));
    for (const std::uint64_t value : values) {
        for (const char* format : {"%llu", "%lld", "%llo", "%llx"})
            ASSERT_EQ(formatted(format, value), by_the_host(format, value));
    }
}

TEST(formatter, has_rules_of_its_own_for_pointers_zeros_null_and_unknown_conversions) {
    EXPECT_EQ(formatted("%#x|%#.0x|%#06x", 0, 0, 31), "0x0||0x001f");
    EXPECT_EQ(formatted("%p|%#p|%hhp|%.2p", 0x1234, 0x1234, 0x1234, 1), "00001234|0x00001234|00001234|01");
    EXPECT_EQ(formatted("%lu %ld", -1, -1), "4294967295 -1");
    EXPECT_EQ(formatted("%*d|%0*d|%.*s|%%", -4, 7, 3, 7, -1, "whole"), "7   |007|whole|%");
    EXPECT_EQ(formatted("%05s|%-4s|%.3s|%3c|%c", "ab", "ab", "abcdef", 'x', 0),
              std::string("   ab|ab  |abc|  x|\0", 20));
    EXPECT_EQ(formatted("%s|%.5s|%.6ls", nullptr, nullptr, nullptr), "(null)||(null)");
    for (const char* format : {"ab%fcd", "ab%-%cd", "ab%", "ab%l5d"})
        EXPECT_EQ(formatted(format, 1), "ab") << format;
}

TEST(formatter, turns_utf16_into_utf8_and_never_splits_a_character) {
    const char16_t* const text = u"aé€😀";
    EXPECT_EQ(formatted("%12ls|%.5ls|%.9ls|%.10ls", text, text, text, text), "  aé€😀|aé|aé€|aé€😀");
    EXPECT_EQ(formatted("%ls|%lc|%lc|%lc", u"\xDC00\xD800z", 0xD800, 0x1'20AC, 0), "\uFFFD\uFFFDz|\uFFFD|€|");

    const std::array<const char*, 12> fitting{"", "", "a", "a", "aé", "aé", "aé", "aé€", "aé€", "aé€", "aé€", "aé€😀"};
    for (std::uint32_t size = 1; size < fitting.size(); ++size) {
        std::vector<char> buffer(size, '?');
        EXPECT_EQ(format_string(buffer.data(), size, "%ls", text), 10);
        EXPECT_STREQ(buffer.data(), fitting[size]);
    }
}

} // namespace
} // namespace orvex::test
