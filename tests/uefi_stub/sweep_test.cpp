// Fails each firmware call of a whole boot in turn. The fake firmware itself reports a wrong or double free, a file or
// event left open, a loop, and a boot service after the exit.

#include "support/address.h"
#include "tests/common/trees.h"
#include "tests/uefi_stub/fake_devices.h"
#include "tests/uefi_stub/fake_volume.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex::test {
namespace {

constexpr std::uint32_t RAM_DISK_PAGES_SIZE = 0x2000;

// Firmware with every protocol that a boot can use. The two variants take opposite turns wherever there is a choice.
struct full_machine {
    explicit full_machine(bool is_first_variant)
        : measurer(firmware, is_first_variant ? EFI_TCG2_PROTOCOL_GUID : EFI_CC_MEASUREMENT_PROTOCOL_GUID) {
        static const bytes tree = compile_tree("model = \"board\";", "/memreserve/ 0x1000 0x1000;");
        volume.files = {{u"first", copy_of(byte_view(tree).first(50))}, {u"half", sample_bytes(3000)}};
        disk.files[u"second"] = copy_of(byte_view(tree).subspan(50)) + bytes(5000);
        firmware.variables = {{u"SecureBoot", {EFI_GLOBAL_VARIABLE, {0}}}, {u"RandomSeed", {SEED_TABLE_GUID, {1, 2}}}};
        firmware.install_table(SEED_TABLE_GUID, firmware.lend(le32(1) + bytes{3}));
        measurer.set_log(2, {log_header_event(), agile_event("event")});
        if (is_first_variant)
            provider.emplace(firmware, sample_bytes(6000));
        firmware.set_load_options(u"dtb=first dtb=disk:second initrd=half initrd=half efi=disable_early_pci_dma " +
                                  std::u16string(is_first_variant ? u"video=efifb:auto" : u"video=efifb:list"));
        firmware.before_call = [this](const std::string& call) {
            if (call == "ExitBootServices" && firmware.count(call) == 1)
                ++firmware.map_key;
            is_optional.push_back(is_in_optional_step(call));
        };
    }

    // From the probe for graphics, and from that for PCI devices, up to the next call for the memory map; and looking
    // for a protocol or measuring, wherever that happens.
    bool is_in_optional_step(const std::string& call) {
        if (call == "LocateHandle")
            in_optional_step = true;
        else if (call == "GetMemoryMap")
            in_optional_step = false;
        return in_optional_step || call == "LocateProtocol" || call == "MapPcrToMrIndex" ||
               call == "HashLogExtendEvent";
    }

    // After a failed boot only the command line and the tables may remain, and the memory that those describe.
    void expect_all_else_undone() const {
        std::size_t loose_blocks = firmware.pools.size();
        for (const efi_configuration_table& table : firmware.tables)
            loose_blocks -= firmware.pools.count(table.vendor_table);
        const bool has_command_line = firmware.console.find("Booting Orvex Kernel") != std::string::npos;
        EXPECT_EQ(loose_blocks, has_command_line ? 1 : 0);
        EXPECT_EQ(firmware.table(DISPLAY_INFO_TABLE_GUID), nullptr);
        EXPECT_EQ(firmware.bytes_in_pages(), firmware.table(ORVEX_EFI_INITRD_MEDIA_GUID) ? RAM_DISK_PAGES_SIZE : 0);
    }

    // The same holds after a successful one, besides the runtime map.
    void expect_nothing_lost() const {
        EXPECT_LE(firmware.pools.size(), firmware.tables.size() + 2);
        EXPECT_NE(property_of(pointer_to<void>(firmware.handover->tree), "/chosen", "bootargs"), std::nullopt);
    }

    fake_firmware firmware;
    fake_volume volume{firmware};
    fake_volume disk{firmware, fake_volume::role::other_disk};
    fake_path_converter converter{firmware};
    fake_display display{firmware, {graphics_mode(640, 480), graphics_mode(800, 600)}, true};
    fake_rng rng{firmware};
    fake_pci_device bridge{firmware, 0, 0x0604};
    fake_pci_device device{firmware, 1, 0x0200};
    fake_measurer measurer;
    std::optional<fake_initrd_provider> provider;

    bool in_optional_step = false;
    std::vector<bool> is_optional; // for each call
};

// What a failed boot may return, going by its last message.
std::vector<efi_status> statuses_after(const std::string& console, efi_status injected) {
    const std::map<std::string, std::vector<efi_status>> endings{
        {"Failed to get loaded image protocol", {injected}},
        {"getting command line via LOADED_IMAGE_PROTOCOL", {EFI_OUT_OF_RESOURCES}},
        {"Failed to parse options", {injected}},
        {"Failed to relocate kernel", {injected, EFI_LOAD_ERROR, EFI_NOT_FOUND}},
        {"allocate_pool() failed", {injected}},
        {"install_configuration_table() failed", {injected}},
        {"Failed to update FDT and exit boot services", {injected, EFI_LOAD_ERROR}},
    };
    for (const auto& [message, statuses] : endings) {
        if (console.ends_with(lines({"ERROR: " + message})))
            return statuses;
    }
    return {};
}

class sweep : public testing::TestWithParam<bool> {};

TEST_P(sweep, whichever_call_fails_the_kernel_starts_or_the_boot_is_undone_and_no_optional_step_stops_it) {
    std::vector<std::string> calls;
    std::vector<bool> is_optional;
    {
        full_machine control(GetParam());
        ASSERT_EQ(control.firmware.boot(), EFI_SUCCESS);
        EXPECT_THAT(control.firmware.console, testing::Not(testing::ContainsRegex("ERROR|WARNING")));
        EXPECT_EQ(control.firmware.tables.size(), 7);
        EXPECT_EQ(control.bridge.command & 4, 0);
        calls = control.firmware.calls;
        is_optional = control.is_optional;
    }

    std::map<std::string, std::size_t> seen;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        const std::size_t nth = ++seen[calls[index]];
        for (const efi_status injected : {EFI_DEVICE_ERROR, EFI_NOT_FOUND}) {
            SCOPED_TRACE(calls[index] + " number " + std::to_string(nth) + " returns " + hex(injected));
            full_machine test(GetParam());
            test.firmware.fail(calls[index], injected, nth);
            if (const efi_status status = test.firmware.boot(); status == EFI_SUCCESS) {
                test.expect_nothing_lost();
            } else {
                EXPECT_FALSE(is_optional[index]);
                EXPECT_THAT(status, testing::AnyOfArray(statuses_after(test.firmware.console, injected)));
                test.expect_all_else_undone();
            }
        }
    }
    std::cout << calls.size() << " calls, " << std::count(is_optional.begin(), is_optional.end(), true)
              << " of them in optional steps\n";
}

INSTANTIATE_TEST_SUITE_P(with, sweep, testing::Bool(), [](const auto& test) {
    return test.param ? "tpm_and_provider" : "confidential_computing_and_files";
});

} // namespace
} // namespace orvex::test
