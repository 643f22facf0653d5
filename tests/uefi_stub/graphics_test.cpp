#include "tests/uefi_stub/fake_devices.h"
#include "uefi_stub/kernel_tables.h"

#include <list>

namespace orvex::test {
namespace {

using testing::EndsWith;

constexpr efi_pixel_bitmask MASKS_565{0xF800, 0x07E0, 0x001F, 0};
constexpr efi_pixel_bitmask MASKS_WITH_GAP{0xFF'0000, 0xFF, 0, 0};

const std::vector<efi_graphics_mode_information> MODES{
    graphics_mode(800, 600),
    graphics_mode(1600, 1200, EFI_PIXEL_RGB),
    graphics_mode(4000, 3000, EFI_PIXEL_BLT_ONLY),
    graphics_mode(1920, 1080, EFI_PIXEL_BIT_MASK, MASKS_565),
    graphics_mode(1920, 1080, EFI_PIXEL_BIT_MASK, MASKS_WITH_GAP),
    graphics_mode(1080, 1920, EFI_PIXEL_BIT_MASK, MASKS_WITH_GAP),
    graphics_mode(800, 600, EFI_PIXEL_RGB),
    graphics_mode(1, 1, 7),
};

bytes le16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

std::uint16_t described_width(const fake_firmware& firmware) {
    const bytes record = firmware.table_content(DISPLAY_INFO_TABLE_GUID);
    return record.empty() ? 0 : load_le16(&record[18]);
}

TEST(graphics_mode, is_the_one_asked_for_or_stays_as_it_is_with_a_message) {
    const struct {
        std::u16string request;
        std::uint32_t mode;
        std::string error = {};
        std::string failing = {};
    } cases[]{
        {u"", 0},
        {u"mode=0", 0},
        {u"mode=3", 3},
        {u"mode=8", 0, "Requested mode is invalid"},
        {u"mode=2", 0, "Invalid PixelFormat"},
        {u"mode=3", 0, "Couldn't get mode information", "QueryMode"},
        {u"mode=3", 0, "Failed to set requested mode", "SetMode"},
        {u"800x600-32", 0},
        {u"800x600-rgb", 6},
        {u"1920x1080", 3},
        {u"1920x1080-24", 4},
        {u"1600x1200-bgr", 0, "Couldn't find requested mode"},
        {u"4000x3000", 0, "Couldn't find requested mode"},
        {u"auto", 4},
    };
    for (const auto& [request, mode, error, failing] : cases) {
        SCOPED_TRACE(testing::PrintToString(request));
        fake_firmware firmware;
        fake_display display(firmware, MODES);
        firmware.set_load_options(u"quiet video=efifb:" + request);
        firmware.fail(failing, EFI_DEVICE_ERROR);
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(display.state.mode, mode);
        EXPECT_EQ(firmware.count("SetMode"), mode != 0 || failing == "SetMode" ? 1 : 0);
        EXPECT_EQ(described_width(firmware), MODES[mode].horizontal_resolution);
        EXPECT_EQ(firmware.console, error.empty() ? "" : lines({"ERROR: " + error}));
    }
}

TEST(graphics_output, is_the_first_usable_one_with_the_console_or_else_the_first_usable_one) {
    for (const auto& [displays, width] : std::map<std::size_t, std::uint16_t>{{0, 0}, {1, 0}, {3, 20}, {5, 40}}) {
        fake_firmware firmware;
        std::list<fake_display> outputs;
        for (std::uint32_t number = 1; number <= displays; ++number) {
            const auto mode = graphics_mode(10 * number, 1, number == 1 ? EFI_PIXEL_BLT_ONLY : EFI_PIXEL_RGB);
            outputs.emplace_back(firmware, std::vector{mode}, number == 1 || number >= 4);
        }
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(described_width(firmware), width);
        EXPECT_EQ(firmware.table(DISPLAY_INFO_TABLE_GUID) != nullptr, width != 0);
    }
}

TEST(display_info, has_the_layout_that_the_kernel_reads) {
    const struct {
        efi_graphics_mode_information mode;
        std::uint32_t base_high;
        std::uint16_t depth;
        bytes channels;
    } cases[]{
        {graphics_mode(640, 480, EFI_PIXEL_RGB), 0, 32, {8, 0, 8, 8, 8, 16, 8, 24}},
        {graphics_mode(640, 480, EFI_PIXEL_BGR), 5, 32, {8, 16, 8, 8, 8, 0, 8, 24}},
        {graphics_mode(640, 480, EFI_PIXEL_BIT_MASK, MASKS_565), 0, 16, {5, 11, 6, 5, 5, 0, 0, 0}},
        {graphics_mode(640, 480, EFI_PIXEL_BIT_MASK, {0x0F0F, 0, 0, 0xF000'0000}), 0, 16, {12, 0, 0, 0, 0, 0, 4, 28}},
    };
    for (const auto& [mode, base_high, depth, channels] : cases) {
        fake_firmware firmware;
        fake_display display(firmware, {mode});
        display.state.frame_buffer_base = std::uint64_t{base_high} << 32 | 0x8765'4000;
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        const auto line = static_cast<std::uint16_t>(656 * depth / 8);
        EXPECT_EQ(firmware.table_content(DISPLAY_INFO_TABLE_GUID),
                  bytes(15) + (bytes{0x70, 0, 0}) + le16(640) + le16(480) + le16(depth) + le32(0x8765'4000) +
                      le32(line * 480U) + bytes(4) + le16(line) + channels + bytes(4) + le16(1) + bytes(2) +
                      le32(base_high != 0 ? 3 : 1) + le32(base_high) + bytes(2));
        EXPECT_EQ(firmware.pools.at(firmware.table(DISPLAY_INFO_TABLE_GUID)).type, memory_type::acpi_reclaim);
    }
}

TEST(mode_list, shows_every_mode_that_can_be_described_and_waits_at_most_ten_seconds) {
    fake_firmware firmware;
    fake_display display(firmware, MODES);
    firmware.set_load_options(u"quiet video=efifb:list");
    firmware.fail("QueryMode", EFI_DEVICE_ERROR, 6);
    firmware.key_is_pressed = false;
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.console, "Available graphics modes are 0-7\n"
                                "  * = current mode\n"
                                "  - = unusable mode\n"
                                "Mode   0 * : Resolution 800x600-bgr\n"
                                "Mode   1   : Resolution 1600x1200-rgb\n"
                                "Mode   2  -: Resolution 4000x3000-blt\n"
                                "Mode   3   : Resolution 1920x1080-16\n"
                                "Mode   4   : Resolution 1920x1080-24\n"
                                "Mode   6   : Resolution 800x600-rgb\n"
                                "Mode   7  -: Resolution 1x1-xxx\n"
                                "\n"
                                "Press any key to continue (or wait 10 seconds)\n");
    EXPECT_EQ(firmware.timer_period, 100'000'000);
    EXPECT_EQ(firmware.stalled, 0);
}

TEST(mode_list, stays_up_for_ten_seconds_when_no_key_can_be_read) {
    for (const std::string failing : {"", "CreateEvent", "SetTimer", "WaitForEvent", "ReadKeyStroke"}) {
        fake_firmware firmware;
        fake_display display(firmware, MODES);
        firmware.set_load_options(u"quiet video=efifb:list");
        firmware.fail(failing, EFI_DEVICE_ERROR);
        if (failing.empty())
            firmware.system.con_in = nullptr;
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_THAT(firmware.console, EndsWith(lines({"ERROR: Unable to read key, continuing in 10 seconds"})));
        EXPECT_EQ(firmware.stalled, 10'000'000);
    }
}

} // namespace
} // namespace orvex::test
