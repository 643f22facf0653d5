#include "uefi_stub/initrd.h"

#include "tests/uefi_stub/fake_devices.h"
#include "tests/uefi_stub/fake_volume.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pages.h"

namespace orvex::test {
namespace {

constexpr std::uint32_t LIMIT = FREE_RAM + 0x10'0000;
const std::string FROM_PROVIDER = "Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path";

struct machine {
    machine() {
        volume.files[u"file"] = bytes_of("from a file");
        firmware.set_load_options(u"initrd=file");
    }

    efi_status fetch() { return fetch_initrd(&firmware.image, ANY_ADDRESS, LIMIT, &table); }

    bytes kernels_ram_disk() const {
        EXPECT_EQ(table, firmware.table(ORVEX_EFI_INITRD_MEDIA_GUID));
        EXPECT_LE(table->base + table->size, LIMIT);
        return bytes_at(table->base, table->size);
    }

    bool has_left_nothing() const {
        return firmware.pages.empty() && firmware.pools.empty() && firmware.tables.empty();
    }

    fake_firmware firmware;
    fake_volume volume{firmware};
    initrd_table* table = nullptr;
};

class initrd : public testing::Test, protected machine {};

TEST_F(initrd, comes_from_the_provider_before_any_file_and_is_measured) {
    const fake_initrd_provider provider(firmware, sample_bytes(5000));
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    ASSERT_EQ(fetch(), EFI_SUCCESS);
    EXPECT_EQ(kernels_ram_disk(), provider.content);
    EXPECT_EQ(tpm.measurements.at(0).data, provider.content);
    EXPECT_EQ(firmware.console, lines({FROM_PROVIDER, "Measured initrd data into PCR 9"}));
    EXPECT_TRUE(volume.opened.empty());
}

TEST_F(initrd, is_handed_over_unmeasured_when_it_is_empty_or_measuring_fails) {
    fake_initrd_provider provider(firmware, {});
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    firmware.fail("HashLogExtendEvent", EFI_DEVICE_ERROR);
    for (const bytes& content : {bytes{}, sample_bytes(100)}) {
        provider.content = content;
        ASSERT_EQ(fetch(), EFI_SUCCESS);
        EXPECT_EQ(kernels_ram_disk(), content);
    }
    EXPECT_EQ(firmware.console,
              lines({FROM_PROVIDER, FROM_PROVIDER, "WARNING: Failed to measure data for event 0: 0x80000007"}));
}

TEST_F(initrd, comes_from_the_files_without_a_provider_and_is_not_measured) {
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    ASSERT_EQ(fetch(), EFI_SUCCESS);
    EXPECT_EQ(kernels_ram_disk(), bytes_of("from a file"));
    EXPECT_TRUE(tpm.measurements.empty());
    EXPECT_EQ(firmware.console, lines({"Loaded initrd from command line option"}));
}

TEST_F(initrd, having_none_is_a_success) {
    EXPECT_EQ(fetch_initrd(nullptr, ANY_ADDRESS, LIMIT, nullptr), EFI_SUCCESS);
    firmware.fail("HandleProtocol", EFI_UNSUPPORTED);
    EXPECT_EQ(fetch(), EFI_SUCCESS);
    firmware.set_load_options(u"other");
    EXPECT_EQ(fetch(), EFI_SUCCESS);

    const fake_initrd_provider provider(firmware, sample_bytes(5000));
    boot_option_flags.flag_noinitrd = true;
    EXPECT_EQ(fetch(), EFI_SUCCESS);
    EXPECT_EQ(firmware.console, lines({"ERROR: Failed to handle fs_proto"}));
    EXPECT_TRUE(has_left_nothing());
}

TEST(initrd_provider, a_failure_is_reported_and_undone_and_no_file_is_tried) {
    const struct {
        std::string call;
        std::size_t nth;
        efi_status injected, status;
    } cases[]{
        {"LocateDevicePath", 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR},
        {"HandleProtocol", 1, EFI_UNSUPPORTED, EFI_UNSUPPORTED},
        {"LoadFile", 1, EFI_SUCCESS, EFI_LOAD_ERROR},
        {"AllocatePages", 1, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES},
        {"LoadFile", 2, EFI_NOT_FOUND, EFI_LOAD_ERROR},
        {"AllocatePool", 1, EFI_NOT_FOUND, EFI_NOT_FOUND},
        {"InstallConfigurationTable", 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR},
    };
    for (const auto& [call, nth, injected, status] : cases) {
        machine test;
        const fake_initrd_provider provider(test.firmware, sample_bytes(5000));
        test.firmware.fail(call, injected, nth);
        EXPECT_EQ(test.fetch(), status) << call;
        EXPECT_THAT(test.firmware.console, testing::EndsWith(lines({"ERROR: Failed to load initrd: " + hex(status)})));
        EXPECT_TRUE(test.has_left_nothing() && test.volume.opened.empty()) << call;
    }
}

TEST_F(initrd, a_provider_may_deliver_less_than_it_announced_but_not_more) {
    fake_initrd_provider provider(firmware, sample_bytes(9000));
    provider.size_claimed_after_loading = 9001;
    EXPECT_EQ(fetch(), EFI_LOAD_ERROR);
    EXPECT_TRUE(has_left_nothing());

    provider.size_claimed_after_loading = 100;
    firmware.fail("InstallConfigurationTable", EFI_DEVICE_ERROR);
    EXPECT_EQ(fetch(), EFI_DEVICE_ERROR);
    EXPECT_TRUE(has_left_nothing());

    ASSERT_EQ(fetch(), EFI_SUCCESS);
    EXPECT_EQ(kernels_ram_disk(), copy_of(byte_view(provider.content).first(100)));
}

TEST(initrd_max_address, is_512_mib_above_the_kernel_and_stops_at_the_top_of_memory) {
    EXPECT_EQ(initrd_max_address(0x41A0'8000), 0x6180'0000);
    EXPECT_EQ(initrd_max_address(0xDFE0'8000), 0xFFC0'0000);
    EXPECT_EQ(initrd_max_address(0xE000'8000), 0xFFFF'FFFF);
    EXPECT_EQ(initrd_max_address(0xFDE0'8000), 0xFFFF'FFFF);
}

} // namespace
} // namespace orvex::test
