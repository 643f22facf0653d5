/*
 * Checks how the kernel command line is cut into parameters and how the values behind `efi=` and
 * `video=efifb:` are read. `parse_boot_options` leaves its results in globals, namely the console
 * level, the flags and the graphics request, so each row starts with a new fake firmware and reads
 * them after the call. The helpers for splitting, integers, lists and sizes are called directly,
 * and for most of them the text left over is part of the result.
 */
#include "uefi_stub/options.h"

#include "tests/uefi_stub/fake_firmware.h"
#include "uefi_stub/console.h"
#include "uefi_stub/graphics_request.h"
#include "uefi_stub/option_values.h"

namespace orvex::test {
namespace {

TEST(boot_options, set_the_level_and_the_flags) {
    // The level is 7 by default, 4 after `quiet` and 10 after `efi=debug`, and the later one wins.
    // A bare `--` ends the parsing while `--=x` does not, and the byte 0xA0 separates like a
    // blank. Within one `efi=` value the `no_` form holds against the plain item after it, but a
    // later `efi=` sets the flag again.
    const struct {
        const char* line;
        std::int32_t level;
        std::string flags = {};
    } cases[]{
        {"", 7},
        {" quiet efi=debug", 10},
        {"efi=debug\tquiet=no", 4},
        {"Quiet quietly efi efi=Debug,debug2,xdebug", 7},
        {"-- quiet", 7},
        {"--=x quiet", 4},
        {"a=\"b quiet\"", 7},
        {"a\xC2\xA0quiet", 4},
        {"noinitrd=0", 7, "noinitrd "},
        {"efi=,novamap, efi=debug,novamap2", 10, "novamap "},
        {"\"efi=nochunk,disable_early_pci_dma\"", 7, "no_dma "},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", 7},
        {"efi=no_disable_early_pci_dma efi=disable_early_pci_dma efi=debug", 10, "no_dma "},
    };
    for (const auto& [line, level, flags] : cases) {
        const fake_firmware firmware;
        EXPECT_EQ(parse_boot_options(line), EFI_SUCCESS);
        EXPECT_EQ(console_log_level, level) << line;
        EXPECT_EQ(std::string(boot_option_flags.flag_noinitrd ? "noinitrd " : "") +
                      (boot_option_flags.flag_novamap ? "novamap " : "") +
                      (boot_option_flags.flag_disable_early_pci_dma ? "no_dma " : ""),
                  flags)
            << line;
        EXPECT_TRUE(flag_cleared_by_efi_inverse());
        EXPECT_TRUE(firmware.pools.empty());
    }
}

TEST(split_next_param, separates_name_value_and_rest_and_drops_the_outer_quotes) {
    const struct {
        std::string text;
        const char *parameter, *value, *rest;
    } cases[]{
        {"a  b", "a", nullptr, "b"},
        {"a==b", "a", "=b", ""},
        {"=x", "=x", nullptr, ""},
        {"a=", "a", "", ""},
        {R"(a="b c" d)", "a", "b c", "d"},
        {R"("a=b c" d)", "a", "b c", "d"},
        {R"(a"b c"d e)", R"(a"b c"d)", nullptr, "e"},
        {R"(a=b"c d")", "a", R"(b"c d")", ""},
        {R"(a=")", "a", "", ""},
        {R"(")", "", nullptr, ""},
    };
    // Copied by value because the split writes its terminators into the buffer; `parameter` and
    // `value` point into this copy.
    for (auto [text, expected_parameter, expected_value, rest] : cases) {
        SCOPED_TRACE(text);
        const char* parameter = nullptr;
        const char* value = nullptr;
        EXPECT_STREQ(split_next_param(text.data(), parameter, value), rest);
        EXPECT_STREQ(parameter, expected_parameter);
        EXPECT_STREQ(value, expected_value);
    }
}

TEST(graphics_request, is_decided_by_the_last_valid_item) {
    using enum request_kind;
    // After the kind come the mode number or width, the height, the colour order and the depth. An
    // item that does not parse changes nothing. A mode after a geometry overwrites only the first
    // number, hence 5 beside the left-over 768 and 1. A depth of 288 comes out as 32, its low
    // eight bits.
    const struct {
        const char* line;
        graphics_mode_request request;
    } cases[]{
        {"video video=vesafb:auto video=efifb:", {}},
        {"video=\"efifb:mode=0x10\"", {mode_number, 16, 0, 0, 0}},
        {"video=efifb:mode=010,mode=3x", {mode_number, 8, 0, 0, 0}},
        {"video=efifb:auto,mode=", {mode_number, 0, 0, 0, 0}},
        {"video=efifb:mode=5,1024x768", {geometry, 1024, 768, -1, 0}},
        {"video=efifb:1024x768-bgr,mode=5", {mode_number, 5, 768, 1, 0}},
        {"video=efifb:1x2-288", {geometry, 1, 2, -1, 32}},
        {"video=efifb:1x2-rgb,3X4,3x,3x4-,3x4-rgbx,3x4foo,x4", {geometry, 1, 2, 0, 0}},
        {"video=efifb:autox,,list", {list, 0, 0, 0, 0}},
        {"video=efifb:list video=efifb:auto video=efifb:nonsense", {largest, 0, 0, 0, 0}},
    };
    for (const auto& [line, request] : cases) {
        const fake_firmware firmware;
        EXPECT_EQ(parse_boot_options(line), EFI_SUCCESS);
        EXPECT_EQ(graphics_request, request) << line;
    }
}

TEST(option_values, an_integer_says_what_follows_it) {
    // The result is 0 for no number, 1 for a number alone, 2 if a comma followed and was consumed,
    // and 3 if a `-` follows, which stays in the text.
    const struct {
        const char* text;
        int result;
        std::int32_t value;
        const char* rest;
    } cases[]{{"", 0, 0, ""}, {"-x", 0, 0, "-x"}, {"0x10 ", 1, 16, " "}, {"-010,5", 2, -8, "5"}, {"3-5", 3, 3, "-5"}};
    for (auto [text, result, expected, rest] : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(static_cast<int>(take_int_option(text, value)), result);
        EXPECT_EQ(value, expected);
        EXPECT_STREQ(text, rest);
    }
}

TEST(option_values, a_list_with_ranges_fills_no_more_than_its_array) {
    // Slot 0 receives the count and the numbers follow. `1,6-4,9` stops at the backward range and
    // counts only the 1. With size 0 nothing but the count is stored, 5 for `1,4-6,9`.
    const struct {
        const char* text;
        std::uint32_t size;
        std::vector<std::int32_t> numbers;
    } cases[]{
        {"1,4-6,-2--1 9", 8, {6, 1, 4, 5, 6, -2, -1, 0}},
        {"1,4-2147483647", 4, {3, 1, 4, 5}},
        {"1,4-6,9", 0, {5}},
        {"1", 1, {0}},
        {"1,6-4,9", 3, {1, 1, 0}},
        {"1,2-", 3, {1, 1, 0}},
    };
    for (const auto& [text, size, expected] : cases) {
        std::vector<std::int32_t> numbers(expected.size());
        take_int_list(text, size, numbers.data());
        EXPECT_EQ(numbers, expected) << text;
    }
}

TEST(option_values, a_size_is_scaled_by_its_suffix) {
    const struct {
        const char* text;
        std::uint64_t value;
        const char* rest;
    } cases[]{{"5", 5, ""}, {"2kB", 2048, "B"}, {"0x10M@", 16 << 20, "@"}, {"3e", 3ULL << 60, ""}, {"1Q", 1, "Q"}};
    for (auto [text, value, rest] : cases) {
        EXPECT_EQ(parse_size_suffix(text), value);
        EXPECT_STREQ(text, rest);
    }
}

} // namespace
} // namespace orvex::test
