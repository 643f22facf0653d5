/*
 * Feeds raw UTF-16 load options to the conversion and checks the UTF-8 line that comes out. A
 * table fixes the result for each awkward ending, surrogate and overlong line, then random mixes
 * go through the parser as well, whose line must equal a fresh conversion of the same options.
 */
#include "uefi_stub/command_line.h"

#include "tests/uefi_stub/fake_firmware.h"

#include <cstring>
#include <random>

namespace orvex::test {
namespace {

using command_line = stub_test;

// The reported size counts the closing NUL, and the line must be the start of a pool allocation of
// exactly that size.
std::string converted(fake_firmware& firmware) {
    std::uint32_t size = 0;
    char* const line = load_options_to_utf8(firmware.image, size);
    EXPECT_EQ(size, std::strlen(line) + 1);
    EXPECT_EQ(firmware.pools.at(line).size, size);
    return line;
}

TEST_F(command_line, is_the_load_options_as_utf8_however_hostile_they_are) {
    // The length of 1017 puts the cases on both sides of the limit: 6 + 1017 = 1023 bytes still
    // fit, while 4 + 1017 + 3 for the euro sign make 1024 and are cut. A cut goes back to the last
    // gap outside quotes, and with no gap nothing is left.
    const std::u16string filler(1017, u'x');
    const std::string narrow_filler(1017, 'x');
    const struct {
        const char* what;
        bytes options;
        std::string line;
        bool is_cut = false;
    } cases[]{
        {"none", {}, ""},
        {"unterminated", utf16(u"aé€😀"), "aé€😀"},
        {"ends at a NUL", utf16(u"a") + bytes(2) + utf16(u"b"), "a"},
        {"ends at a line feed", utf16(u"a\nb"), "a"},
        {"odd size", utf16(u"ab") + bytes{'c'}, "ab"},
        {"high surrogate last", utf16(u"a\xD800"), "a"},
        {"lone surrogates", utf16(u"\xD800z\xDC00"), "\uFFFDz\uFFFD"},
        {"high surrogate before the NUL", utf16(u"a\xD800") + bytes(2), "a\uFFFD"},
        {"two high surrogates last", utf16(u"\xD800\xD800"), "\uFFFD"},
        {"1023 bytes", utf16(u"a b c " + filler), "a b c " + narrow_filler},
        {"1024 bytes", utf16(u"a b\tcd" + filler + u"y"), "a b", true},
        {"1024 by a wide character", utf16(u"a b " + filler + u"€"), "a b", true},
        {"gap inside quotes", utf16(u"a b=\"c d" + filler), "a", true},
        {"a hard space is no gap", utf16(u"a\xA0" + filler + filler), "", true},
    };
    for (const auto& [what, options, line, is_cut] : cases) {
        firmware.console.clear();
        firmware.set_load_option_bytes(options);
        EXPECT_EQ(converted(firmware), line) << what;
        const std::string complaint =
            "ERROR: Command line is too long: truncated to " + std::to_string(line.size()) + " bytes";
        EXPECT_EQ(firmware.console, is_cut ? lines({complaint}) : "") << what;
    }

    // Only the pointer is cleared, and the result must still be an allocated line that holds just
    // its NUL.
    firmware.image.load_options = nullptr;
    EXPECT_EQ(converted(firmware), "");
}

TEST(load_options, no_mix_of_awkward_units_upsets_the_conversion_or_the_parser) {
    const std::vector<std::u16string> pieces{u"\xD800", u"\xDC00", u"\"", u" ",   u"=",    u",",           u"\xA0",
                                             u"€",      u"--",     u"1x", u"efi", u"1x2-", u"video=efifb:"};
    // The fixed seed gives the same rounds on every run, so a failure can be repeated.
    std::minstd_rand random(1);
    fake_firmware firmware;
    for (int round = 0; round < 1500; ++round) {
        std::u16string options;
        // One round in twenty draws up to 699 pieces, enough to pass the 1023 bytes; the others
        // draw at most 7.
        for (auto count = random() % (round % 20 == 0 ? 700 : 8); count != 0; --count)
            options += pieces[random() % pieces.size()];
        firmware.calls.clear();
        firmware.set_load_options(options);
        const char* line = nullptr;
        ASSERT_EQ(read_and_parse_command_line(firmware.image, line), EFI_SUCCESS);
        ASSERT_EQ(line, converted(firmware));
        ASSERT_LE(std::strlen(line), 1023);
    }
}

} // namespace
} // namespace orvex::test
