// Whole boots against the fake firmware.

#include "tests/uefi_stub/fake_firmware.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex::test {
namespace {

using entry = stub_test;

TEST_F(entry, a_table_that_is_not_a_system_table_is_refused_without_a_call) {
    // Flips the topmost bit, which a comparison of only the lower 32 bits would miss.
    firmware.system.header.signature ^= std::uint64_t{1} << 63;
    EXPECT_EQ(firmware.boot(), EFI_INVALID_PARAMETER);
    EXPECT_TRUE(firmware.calls.empty());
}

TEST(messages, of_a_boot_follow_its_options) {
    // The two addresses are 0x5000 bytes apart, which is five pages of 4 KiB.
    const std::string debug = "DEBUG: image addr == 0x50808000, reserve_addr == 0x50803000";
    const std::string rest =
        lines({"Entering in SVC mode with MMU enabled", "Generating empty DTB", "Exiting boot services..."});
    for (const auto& [options, messages] :
         std::map<std::u16string, std::string>{{u"", lines({"Booting Orvex Kernel..."}) + rest},
                                               {u"efi=debug", lines({"Booting Orvex Kernel...", debug}) + rest},
                                               {u"quiet", ""}}) {
        fake_firmware firmware;
        firmware.set_load_options(options);
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(firmware.console, messages);
        // The options may change the messages but not where the kernel is placed.
        EXPECT_EQ(firmware.handover->kernel, 0x5080'8000);
    }
}

TEST(messages, name_the_step_that_failed_and_its_status_reaches_the_firmware) {
    const std::string no_region =
        lines({"ERROR: Unable to allocate memory for uncompressed kernel.", "ERROR: Failed to relocate kernel"});
    // The injected error is the same in every case; the status column is what boot() must return
    // for it. Some failures pass it on, some turn into another status, and those of the memreserve
    // entry are reported while the boot succeeds. The nth column follows the order of the stub's
    // calls, so an allocation added there shifts the numbers after it.
    const struct {
        std::string call;
        std::size_t nth;
        efi_status status;
        std::string messages;
    } cases[]{
        {"HandleProtocol", 1, EFI_DEVICE_ERROR, lines({"ERROR: Failed to get loaded image protocol"})},
        {"AllocatePool", 1, EFI_OUT_OF_RESOURCES, lines({"ERROR: getting command line via LOADED_IMAGE_PROTOCOL"})},
        {"AllocatePool", 2, EFI_DEVICE_ERROR, lines({"ERROR: Failed to parse options"})},
        {"GetMemoryMap", 1, EFI_LOAD_ERROR, no_region},
        {"GetMemoryMap", 2, EFI_DEVICE_ERROR, no_region},
        {"AllocatePool", 4, EFI_DEVICE_ERROR, lines({"ERROR: allocate_pool() failed"})},
        {"InstallConfigurationTable", 1, EFI_DEVICE_ERROR, lines({"ERROR: install_configuration_table() failed"})},
        {"AllocatePool", 5, EFI_SUCCESS, lines({"ERROR: Failed to allocate memreserve entry!"})},
        {"InstallConfigurationTable", 2, EFI_SUCCESS, lines({"ERROR: Failed to install memreserve config table!"})},
        {"AllocatePool", 6, EFI_DEVICE_ERROR, lines({"ERROR: Unable to retrieve UEFI memory map.", GAVE_UP})},
        {"AllocatePages", 2, EFI_LOAD_ERROR, lines({"ERROR: Unable to allocate memory for new device tree.", GAVE_UP})},
        {"ExitBootServices", 1, EFI_LOAD_ERROR, lines({"ERROR: Exit boot services failed.", GAVE_UP})},
    };
    for (const auto& [call, nth, status, messages] : cases) {
        fake_firmware firmware;
        // Quiet hides the progress messages but not the errors, so the console can be compared as
        // a whole.
        firmware.set_load_options(u"quiet");
        firmware.fail(call, EFI_DEVICE_ERROR, nth);
        EXPECT_EQ(firmware.boot(), status) << messages;
        EXPECT_EQ(firmware.console, messages);
    }
}

TEST(processor, is_accepted_only_with_lpae) {
    for (std::uint32_t vmsa = 0; vmsa < 16; ++vmsa) {
        fake_firmware firmware;
        // The low four bits of the constant are 0, so the OR puts vmsa there unchanged: 4 gives
        // 0x10201154 and is refused, 5 gives 0x10201155 and is accepted.
        firmware.id_mmfr0 = 0x1020'1150 | vmsa;
        const bool has_lpae = vmsa >= 5 && vmsa <= 7;
        EXPECT_EQ(firmware.boot(), has_lpae ? EFI_SUCCESS : EFI_UNSUPPORTED) << vmsa;
        // A refused processor must leave no table installed and no page allocated.
        EXPECT_EQ(firmware.tables.empty() && firmware.pages.empty(), !has_lpae);
    }
}

TEST_F(entry, the_processor_state_is_recorded_at_entry_and_again_after_the_last_firmware_call) {
    // Changes the state during the firmware call itself, so a record that reused the value from
    // entry would show. The low five bits of 0x1DA are 0x1A, Hyp mode, and the second half of the
    // record therefore expects hsctlr where the first has sctlr.
    firmware.before_call = [this](const std::string& call) {
        if (call == "SetVirtualAddressMap")
            firmware.cpsr = 0x1DA;
    };
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.table_content(CPU_ENTRY_STATE_TABLE_GUID),
              le32(0x6000'0153) + le32(firmware.sctlr) + le32(0x1DA) + le32(firmware.hsctlr));
}

TEST(virtual_map, is_set_unless_the_options_or_the_runtime_properties_forbid_it) {
    // Bit 0x80 stands for SetVirtualAddressMap in the table's mask, and 0x3F7F is 0x3FFF without
    // that bit.
    const struct {
        std::u16string options;
        std::uint32_t supported;
        bool is_set;
    } cases[]{{u"", 0x80, true}, {u"", 0x3F7F, false}, {u"efi=novamap", 0x80, false}};
    for (const auto& [options, supported, is_set] : cases) {
        fake_firmware firmware;
        firmware.set_load_options(options);
        // The first word packs two 16-bit fields, version 1 and a length of 8 bytes.
        firmware.install_table(EFI_RT_PROPERTIES_TABLE_GUID, firmware.keep(le32(0x8'0001) + le32(supported)));
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(firmware.virtual_map.has_value(), is_set);
    }
}

} // namespace
} // namespace orvex::test
