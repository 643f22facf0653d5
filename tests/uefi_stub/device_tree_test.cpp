/*
 * Boots the stub with device trees from the firmware's table, from a file on the fake volume, or
 * from both, and looks at the tree handed to the kernel or at the messages of a boot that failed.
 * Each machine joins one fake firmware to one volume that already holds board.dtb. Damaged trees
 * are tried both by kind and word by word, and the last test ties the use of the file to the
 * Secure Boot state.
 */
#include "support/address.h"
#include "tests/common/trees.h"
#include "tests/uefi_stub/fake_volume.h"
#include "uefi_stub/secure_boot.h"

#include <libfdt.h>

namespace orvex::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

const std::string NOT_BUILT = "ERROR: Unable to construct new device tree.";

// The three reservations, the bootargs and the extra property are there so that tests can tell
// what the stub drops, replaces or keeps; the model tells which source won.
bytes tree_named(const std::string& model) {
    return compile_tree("model = \"" + model + R"("; chosen { bootargs = "its own"; other = <1>; };)",
                        "/memreserve/ 0x1000 0x1000; /memreserve/ 0x3000 0x1000; /memreserve/ 0x5000 0x1000;");
}

struct machine {
    machine() {
        // Compiled once and shared, because some tests build a machine for every single case.
        static const bytes from_file = tree_named("file");
        volume.files[u"board.dtb"] = from_file;
    }

    void offer(const bytes& tree) { firmware.install_table(EFI_DTB_TABLE_GUID, firmware.keep(tree)); }
    // Usable only after a boot that reached the kernel, since value() throws while there is no
    // handover.
    const void* tree() const { return pointer_to<void>(firmware.handover.value().tree); }

    fake_firmware firmware;
    // Must stay below firmware: members are built in the order of declaration, and the volume
    // needs a firmware that exists.
    fake_volume volume{firmware};
};

class device_tree : public testing::Test, protected machine {};

TEST_F(device_tree, the_firmwares_is_handed_on_packed_and_without_its_reservations) {
    offer(tree_named("firmware"));
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(fdt_check_full(tree(), firmware.handover->tree_size), 0);
    // The bound catches a tree that is handed on with its spare room still inside.
    EXPECT_LT(firmware.handover->tree_size, 1000);
    EXPECT_EQ(fdt_num_mem_rsv(tree()), 0);
    EXPECT_EQ(property_of(tree(), "/", "model"), with_nul("firmware"));
    EXPECT_EQ(property_of(tree(), "/chosen", "bootargs"), with_nul("its own"));
    // Cells are stored big-endian, so the 1 is in the last byte.
    EXPECT_EQ(property_of(tree(), "/chosen", "other"), (bytes{0, 0, 0, 1}));
}

TEST_F(device_tree, a_file_comes_before_the_firmwares_and_the_command_line_before_its_bootargs) {
    offer(tree_named("firmware"));
    firmware.set_load_options(u"dtb=board.dtb a=\"b c\"");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(property_of(tree(), "/", "model"), with_nul("file"));
    // The whole command line replaces the tree's own bootargs, the dtb option included.
    EXPECT_EQ(property_of(tree(), "/chosen", "bootargs"), with_nul("dtb=board.dtb a=\"b c\""));
}

TEST_F(device_tree, an_empty_one_is_generated_in_place_of_one_with_a_bad_header) {
    bytes damaged = tree_named("firmware");
    // The first byte belongs to the magic number, so one flipped bit is enough to make the header
    // invalid.
    damaged[0] ^= 1;
    offer(damaged);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(firmware.console, HasSubstr(lines({"ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...",
                                                   "Generating empty DTB"})));
    EXPECT_EQ(property_of(tree(), "/", "#address-cells"), (bytes{0, 0, 0, 2}));
    EXPECT_EQ(property_of(tree(), "/", "#size-cells"), (bytes{0, 0, 0, 2}));
    // No load options were set, so the generated tree has no bootargs either.
    EXPECT_EQ(property_of(tree(), "/chosen", "bootargs"), std::nullopt);
}

TEST(dtb_file, one_that_cannot_be_used_ends_the_boot_although_the_firmware_has_a_tree) {
    const bytes good = tree_named("file");
    bytes too_large(0x21'0000);
    fdt_open_into(good.data(), too_large.data(), static_cast<int>(too_large.size()));
    // The ballast alone takes 2 MiB. Opening the tree into 0x210000 bytes first gives it the room
    // for that property and sets its total size to the whole buffer.
    fdt_setprop(too_large.data(), 0, "ballast", bytes(0x20'0000).data(), 0x20'0000);
    // The messages show how far each boot came. A missing, foreign or truncated file is refused
    // before the exit from boot services begins, while damage inside the tree or too large a size
    // shows only when the new tree is built.
    const struct {
        std::optional<bytes> file;
        std::string messages;
    } cases[]{
        {std::nullopt, lines({"ERROR: Failed to open file: board.dtb", "ERROR: Failed to load device tree!", GAVE_UP})},
        {bytes_of("junk"), lines({"ERROR: Device Tree header not valid!", NOT_BUILT, GAVE_UP})},
        {bytes(good.begin(), good.end() - 1), lines({"ERROR: Truncated device tree! foo!", NOT_BUILT, GAVE_UP})},
        {with_length(good, "/chosen", "other", 0xFFFF'FFFF), lines({"Exiting boot services...", NOT_BUILT, GAVE_UP})},
        {with_misaligned_structure(good), lines({"Exiting boot services...", NOT_BUILT, GAVE_UP})},
        {too_large, lines({"Exiting boot services...", NOT_BUILT, GAVE_UP})},
    };
    for (const auto& [file, messages] : cases) {
        machine test;
        test.offer(good);
        test.volume.files.clear();
        if (file)
            test.volume.files[u"board.dtb"] = *file;
        test.firmware.set_load_options(u"dtb=board.dtb");
        EXPECT_EQ(test.firmware.boot(), EFI_LOAD_ERROR);
        EXPECT_THAT(test.firmware.console, EndsWith(messages));
        // A failed boot must have given back every page it allocated.
        EXPECT_TRUE(test.firmware.pages.empty());
    }
}

TEST(damaged_tree, whichever_word_is_wrong_the_boot_goes_on_or_ends_with_its_message) {
    // The sanitizer cannot see into libfdt. But this tree fills the last page of memory, so reading past it faults.
    const bytes packed = tree_named("firmware");
    // Opened to fill a whole page, so the header's total size equals the buffer's and no slack
    // hides a read past the end.
    bytes good(EFI_PAGE_SIZE);
    ASSERT_EQ(fdt_open_into(packed.data(), good.data(), EFI_PAGE_SIZE), 0);
    for (std::size_t word = 0; word < packed.size(); word += 4) {
        // Besides small values there are some near a limit: 0xFF8 is 8 bytes short of the page's
        // end, and 0xFFFFFFF4 wraps to 0 when 12 is added.
        for (const std::uint32_t value :
             {0U, 1U, 3U, 16U, 0x29U, 0xC0U, 0xFF8U, 0x7FFF'FFF0U, 0xFFFF'FFF4U, 0xFFFF'FFFFU}) {
            SCOPED_TRACE(hex(value) + " at " + hex(word));
            machine test;
            test.volume.files[u"board.dtb"] = with_word(good, word, value);
            test.firmware.set_load_options(u"dtb=board.dtb");
            if (const efi_status status = test.firmware.boot(); status == EFI_SUCCESS) {
                // A boot that goes on must have written its own properties into the tree, not just
                // passed the damaged one along.
                EXPECT_NE(property_of(test.tree(), "/chosen", "orvex,uefi-system-table"), std::nullopt);
            } else {
                EXPECT_EQ(status, EFI_LOAD_ERROR);
                EXPECT_THAT(test.firmware.console, EndsWith(lines({NOT_BUILT, GAVE_UP})));
            }
        }
    }
}

TEST(secure_boot, a_dtb_file_is_opened_only_when_it_is_known_to_be_off) {
    using enum secure_boot_state;
    constexpr efi_guid GLOBAL = make_guid(0x8be4df61, 0x93ca, 0x11d2, 0xaa0d, 0x00e098032b8c);
    constexpr efi_guid LOADER = make_guid(0x605dab50, 0xe046, 0x4300, 0xabb6, 0x3dd810dd8b23);
    // Setup mode turns the state to disabled only as the single byte 1. The waiver counts only
    // with the value 1 and attributes 6: 7 adds the non-volatile bit, and the state stays enabled.
    // A SecureBoot value of two bytes leaves it undetermined.
    const struct {
        bytes secure_boot, setup_mode, waiver;
        std::uint32_t waiver_attributes;
        secure_boot_state state;
    } cases[]{
        {{}, {}, {}, 0, disabled},     {{0}, {0}, {}, 0, disabled},         {{1}, {0}, {}, 0, enabled},
        {{2}, {}, {}, 0, enabled},     {{1}, {1}, {}, 0, disabled},         {{1}, {2}, {}, 0, enabled},
        {{1}, {1, 1}, {}, 0, enabled}, {{1}, {0}, {1}, 6, disabled},        {{1}, {0}, {1}, 7, enabled},
        {{1}, {0}, {2}, 6, enabled},   {{0, 0}, {1}, {1}, 6, undetermined},
    };
    for (const auto& [secure_boot, setup_mode, waiver, waiver_attributes, state] : cases) {
        machine test;
        test.firmware.variables = {{u"SecureBoot", {GLOBAL, secure_boot}},
                                   {u"SetupMode", {GLOBAL, setup_mode}},
                                   {u"MokSBStateRT", {LOADER, waiver, waiver_attributes}}};
        // An empty value in the table means that the variable does not exist, so its entry is
        // removed instead of being offered without data.
        std::erase_if(test.firmware.variables, [](const auto& entry) { return entry.second.value.empty(); });
        EXPECT_EQ(query_secure_boot_state(), state);

        test.firmware.set_load_options(u"dtb=board.dtb");
        ASSERT_EQ(test.firmware.boot(), EFI_SUCCESS);
        // The file is on the volume in all cases, so a count of 0 shows that the option was
        // ignored before any access.
        EXPECT_EQ(test.firmware.count("OpenVolume"), state == disabled ? 1 : 0);
        const std::string reason =
            state == enabled ? "UEFI Secure Boot is enabled." : "ERROR: Could not determine UEFI Secure Boot status.";
        EXPECT_THAT(test.firmware.console,
                    HasSubstr(state == disabled
                                  ? lines({"Entering in SVC mode with MMU enabled", "Using DTB from command line"})
                                  : lines({reason, "ERROR: Ignoring DTB from command line.", "Generating empty DTB"})));
    }
}

} // namespace
} // namespace orvex::test
