/*
 * Checks what reaches the firmware's console, first as the exact chunks that console_write_utf8
 * sends, then as the text that log_message lets through for its level, threshold and length.
 */
#include "uefi_stub/console.h"

#include "tests/uefi_stub/fake_firmware.h"

namespace orvex::test {
namespace {

using console = stub_test;

TEST_F(console, shows_valid_utf8_as_it_is_and_any_other_byte_as_latin1_in_chunks_that_split_nothing) {
    const std::string filler(125, 'x');
    const std::u16string wide_filler(125, u'x');
    // A chunk ends once it holds 126 units, but a line ending or surrogate pair that starts at the
    // 126th is kept whole and makes it 127. Overlong forms, encoded surrogates and values above
    // U+10FFFF count as invalid, so their bytes appear one by one.
    const struct {
        std::string text;
        std::vector<std::u16string> chunks;
    } cases[]{
        {"", {}},
        {"a\r\né€😀", {u"a\r\r\né€😀"}},
        {"\xE9 \x80 \xF8 \xE2\x82", {u"\xE9 \x80 \xF8 \xE2\x82"}},
        {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", {u"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80"}},
        {filler + "y", {wide_filler + u"y"}},
        {filler + "yz", {wide_filler + u"y", u"z"}},
        {filler + "\nz", {wide_filler + u"\r\n", u"z"}},
        {filler + "😀z", {wide_filler + u"😀", u"z"}},
    };
    for (const auto& [text, chunks] : cases) {
        firmware.console_chunks.clear();
        console_write_utf8(text.c_str());
        EXPECT_EQ(firmware.console_chunks, chunks) << text;
    }
}

TEST_F(console, shows_the_levels_below_the_threshold_and_all_that_has_no_level) {
    for (const auto& [threshold, shown] : std::map<std::int32_t, std::string>{
             {4, lines({"e"})}, {7, lines({"e", "w", "i"})}, {10, lines({"e", "w", "i", "d"})}}) {
        console_log_level = threshold;
        firmware.console.clear();
        for (const char* format : {LEVEL_ERROR "e\n", LEVEL_WARNING "w\n", LEVEL_INFO "i\n"})
            log_message(format);
        // The result counts the text without its level prefix, so it is 2 when shown and 0 when
        // held back.
        EXPECT_EQ(log_message(LEVEL_DEBUG "d\n"), threshold == 10 ? 2 : 0);
        // The prefix with c is removed and sets no level, whereas the one with 8 is no prefix at
        // all and is printed.
        for (const char* format : {"plain ", "\001cmore ", "\0018"})
            log_message(format);
        EXPECT_EQ(firmware.console, shown + "plain more \0018");
    }
}

TEST_F(console, cuts_a_message_after_255_bytes_and_says_so) {
    EXPECT_EQ(log_message("%255c", 'x'), 255);
    // The y would be byte 256, so only the 255 spaces before it are shown.
    EXPECT_EQ(log_message("%256c", 'y'), -1);
    EXPECT_EQ(firmware.console, std::string(254, ' ') + "x" + std::string(255, ' ') + "[Message truncated]\n");
}

} // namespace
} // namespace orvex::test
