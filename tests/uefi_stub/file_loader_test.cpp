#include "uefi_stub/file_loader.h"

#include "tests/uefi_stub/fake_volume.h"
#include "uefi_stub/pages.h"

namespace orvex::test {
namespace {

using testing::ElementsAre;

constexpr std::uint32_t UNTOUCHED = 1;

struct loader {
    loader() { volume.files = {{u"a", sample_bytes(3000, 1)}, {u"b", sample_bytes(2000, 2)}, {u"empty", {}}}; }

    efi_status load(std::u16string_view options, std::uint32_t preferred = ANY_ADDRESS,
                    std::uint32_t highest = ANY_ADDRESS) {
        firmware.set_load_options(options);
        return load_files_from_option(firmware.image, u"x=", preferred, highest, &address, &size);
    }

    void expect_failure(efi_status actual, efi_status expected, const std::string& message) const {
        EXPECT_EQ(actual, expected) << message;
        EXPECT_EQ(firmware.console, lines({message}));
        EXPECT_TRUE(firmware.pages.empty() && firmware.pools.empty()) << message;
        EXPECT_TRUE(address == UNTOUCHED && size == UNTOUCHED) << message;
    }

    fake_firmware firmware;
    fake_volume volume{firmware};
    std::uint32_t address = UNTOUCHED;
    std::uint32_t size = UNTOUCHED;
};

class file_loader : public testing::Test, protected loader {};

TEST_F(file_loader, joins_the_files_in_order_and_moves_them_only_when_it_needs_more_pages) {
    volume.largest_read = 700;
    ASSERT_EQ(load(u"x=a x=empty x=b x=b"), EFI_SUCCESS);
    EXPECT_EQ(bytes_at(address, size), volume.files[u"a"] + volume.files[u"b"] + volume.files[u"b"]);
    EXPECT_EQ(firmware.count("AllocatePages"), 2);
    EXPECT_EQ(firmware.bytes_in_pages(), 0x2000);
}

TEST_F(file_loader, is_not_ready_when_there_is_no_byte_to_load) {
    for (const auto* options : {u"", u"y=a x=", u"x=empty"}) {
        EXPECT_EQ(load(options), EFI_NOT_READY);
        EXPECT_TRUE(address == 0 && size == 0);
    }
    firmware.image.load_options = nullptr;
    EXPECT_EQ(load_files_from_option(firmware.image, u"x=", 0, 0, &address, &size), EFI_NOT_READY);
    EXPECT_EQ(load_files_from_option(firmware.image, u"x=", 0, 0, &address, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(firmware.count("AllocatePages"), 0);
    EXPECT_EQ(firmware.console, "");
}

TEST(file_names, are_found_anywhere_and_end_at_a_space_a_line_feed_a_nul_or_255_units) {
    using namespace std::string_literals;
    const std::u16string longest(255, u'n');
    const struct {
        std::u16string options;
        std::vector<std::u16string> names;
    } cases[]{
        {u"prefix=a\nx=b\0x=c\td\r"s, {u"a", u"b", u"c\td\r"}},
        {u"x=/\\/efi/img\\", {u"efi\\img\\"}},
        {u"x= x=/", {u"", u""}},
        {u"x=" + longest + u"x=rest", {longest, u"rest"}},
    };
    for (const auto& [options, names] : cases) {
        loader test;
        for (const std::u16string& name : names)
            test.volume.files[name] = {1};
        EXPECT_EQ(test.load(options), EFI_SUCCESS);
        EXPECT_EQ(test.volume.opened, names);
    }
}

TEST_F(file_loader, goes_above_the_preferred_address_only_for_want_of_room) {
    ASSERT_EQ(load(u"x=a", FREE_RAM + 0x1000, FREE_RAM + 0x9000), EFI_SUCCESS);
    EXPECT_EQ(address, FREE_RAM);
    ASSERT_EQ(load(u"x=a", FREE_RAM + 0x1000, FREE_RAM + 0x9000), EFI_SUCCESS);
    EXPECT_EQ(address, FREE_RAM + 0x8000);
    ASSERT_EQ(load(u"x=a", ANY_ADDRESS, FREE_RAM + 0x5000), EFI_SUCCESS);
    EXPECT_EQ(address, FREE_RAM + 0x4000);
}

TEST(file_loading, a_failure_on_the_second_file_is_reported_and_leaves_nothing_behind) {
    for (const auto& [call, message] : std::map<std::string, std::string>{
             {"HandleProtocol", "ERROR: Failed to handle fs_proto"},
             {"OpenVolume", "ERROR: Failed to open volume"},
             {"Open", "ERROR: Failed to open file: dir\\b"},
             {"GetInfo", "ERROR: Failed to get file info"},
             {"AllocatePages", "ERROR: Failed to allocate memory for files"},
             {"Read", "ERROR: Failed to read file"},
         }) {
        loader test;
        test.volume.files[u"dir\\b"] = sample_bytes(2000);
        test.firmware.fail(call, EFI_DEVICE_ERROR, 2);
        test.expect_failure(test.load(u"x=a x=dir/b", RAM_END, ANY_ADDRESS), EFI_DEVICE_ERROR, message);
    }
}

TEST(file_loading, a_size_that_32_bits_cannot_hold_fails_like_an_allocation) {
    for (const std::uint64_t claimed : {0x1'0000'0001ULL, 0xFFFF'FFFFULL - 2000, 0xFFFF'FFFFULL - 3000, ~0ULL}) {
        loader test;
        test.volume.claimed_sizes[u"b"] = claimed;
        test.expect_failure(test.load(u"x=a x=b"), EFI_OUT_OF_RESOURCES, "ERROR: Failed to allocate memory for files");
    }
}

TEST(file_loading, a_read_that_delivers_nothing_or_claims_too_much_has_failed) {
    for (const bool claims_too_much : {false, true}) {
        loader test;
        if (claims_too_much)
            test.volume.extra_bytes_claimed = 1;
        else
            test.volume.claimed_sizes[u"a"] = 3001;
        test.expect_failure(test.load(u"x=a"), EFI_LOAD_ERROR, "ERROR: Failed to read file");
    }
}

class device_path_names : public file_loader {
protected:
    device_path_names() { disk.files[u"dir\\c"] = {7}; }

    fake_path_converter converter{firmware};
    fake_volume disk{firmware, fake_volume::role::other_disk};
};

TEST_F(device_path_names, lead_to_their_own_volume_while_plain_names_stay_on_the_images) {
    ASSERT_EQ(load(u"x=disk:dir/c x=a"), EFI_SUCCESS);
    EXPECT_EQ(bytes_at(address, size), bytes{7} + volume.files[u"a"]);
    EXPECT_EQ(firmware.count("LocateProtocol"), 1);
    EXPECT_TRUE(firmware.pools.empty());
}

TEST_F(device_path_names, fall_back_on_the_images_volume_when_theirs_is_not_there) {
    firmware.fail("OpenVolume", EFI_NOT_FOUND);
    ASSERT_EQ(load(u"x=disk:a"), EFI_SUCCESS);
    EXPECT_THAT(volume.opened, ElementsAre(u"a"));
    EXPECT_EQ(firmware.console, lines({"ERROR: Failed to open volume"}));
}

TEST_F(device_path_names, must_end_in_a_whole_file_path_node) {
    for (const auto& [node, kind] : std::map<bytes, std::string>{
             {{0x7F, 0xFF, 4, 0}, "(7f, ff)"}, {{4, 3, 4, 0}, "(4, 3)"}, {{4, 4, 3, 0}, "(4, 4)"}}) {
        firmware.console.clear();
        fake_path_converter::last_node = node;
        expect_failure(load(u"x=a x=disk:"), EFI_LOAD_ERROR, "WARNING: Unexpected device path node type: " + kind);
    }
}

TEST_F(device_path_names, without_a_nul_end_with_their_node_or_after_255_units) {
    for (const bytes& node : {bytes{4, 4, 6, 0} + utf16(u"n"), bytes{4, 4, 4, 3} + utf16(std::u16string(384, u'n'))}) {
        fake_path_converter::last_node = node;
        EXPECT_EQ(load(u"x=disk:longer"), EFI_NOT_FOUND);
    }
    EXPECT_THAT(disk.opened, ElementsAre(u"n", std::u16string(255, u'n')));
}

} // namespace
} // namespace orvex::test
