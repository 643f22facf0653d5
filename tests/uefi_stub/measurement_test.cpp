#include "support/address.h"
#include "tests/uefi_stub/fake_devices.h"
#include "uefi_stub/command_line.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/measurement_log.h"
#include "uefi_stub/tagged_measurement.h"

namespace orvex::test {
namespace {

using tagged_measurement = stub_test;

bytes tagged_record(std::uint32_t register_index, std::uint32_t id, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    return le32(size + 26) + le32(14) + bytes{1, 0} + le32(register_index) + le32(6) + le32(id) + le32(size) +
           with_nul(text);
}

TEST_F(tagged_measurement, goes_to_the_tpm_or_else_to_the_confidential_computing_module_or_nowhere) {
    const bytes data = sample_bytes(10);
    const std::uint32_t address = address_of(firmware.keep(data));
    EXPECT_EQ(log_tagged_measurement(address, 10, tagged_event::initrd), EFI_UNSUPPORTED);

    fake_measurer confidential(firmware, EFI_CC_MEASUREMENT_PROTOCOL_GUID);
    EXPECT_EQ(log_tagged_measurement(address, 10, tagged_event::initrd), EFI_SUCCESS);
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    EXPECT_EQ(log_tagged_measurement(address, 10, tagged_event::load_options), EFI_SUCCESS);

    ASSERT_EQ(confidential.measurements.size(), 1);
    EXPECT_EQ(confidential.measurements[0].event, tagged_record(109, 0x8F3B'22EC, "Orvex initrd"));
    EXPECT_EQ(tpm.measurements.at(0).event, tagged_record(9, 0x8F3B'22ED, "LOADED_IMAGE::LoadOptions"));
    EXPECT_EQ(tpm.measurements.at(0).data, data);
    EXPECT_EQ(firmware.console, "");
    EXPECT_TRUE(firmware.pools.empty());
}

TEST_F(tagged_measurement, warns_when_a_step_fails) {
    fake_measurer confidential(firmware, EFI_CC_MEASUREMENT_PROTOCOL_GUID);
    for (const char* call : {"MapPcrToMrIndex", "AllocatePool", "HashLogExtendEvent"}) {
        firmware.console.clear();
        firmware.fail(call, EFI_UNSUPPORTED);
        EXPECT_EQ(log_tagged_measurement(0, 0, tagged_event::load_options), EFI_UNSUPPORTED);
        EXPECT_EQ(firmware.console, lines({"WARNING: Failed to measure data for event 1: 0x80000003"}));
    }
    EXPECT_TRUE(firmware.pools.empty());
}

TEST_F(tagged_measurement, covers_the_raw_load_options_in_full_but_not_empty_ones) {
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    const bytes options = utf16(u"quiet\nmore") + bytes{0, 0, 7};
    for (const bytes& content : {bytes{}, options}) {
        firmware.set_load_option_bytes(content);
        std::uint32_t size = 0;
        load_options_to_utf8(firmware.image, size);
    }
    ASSERT_EQ(tpm.measurements.size(), 1);
    EXPECT_EQ(tpm.measurements[0].data, options);
}

bytes log_table(const bytes& log, std::size_t final_events_size, std::uint8_t format) {
    return le32(static_cast<std::uint32_t>(log.size())) + le32(static_cast<std::uint32_t>(final_events_size)) +
           bytes{format} + log + bytes(3);
}

class event_log : public stub_test {
protected:
    bytes captured() {
        firmware.install_table(MEASUREMENT_LOG_TABLE_GUID, nullptr);
        capture_measurement_log();
        return firmware.table_content(MEASUREMENT_LOG_TABLE_GUID);
    }

    void set_final_events(const efi_guid& guid, std::uint32_t count, const bytes& events) {
        firmware.install_table(guid, firmware.keep(bytes(8) + le32(count) + le32(0) + events));
    }

    const bytes header = log_header_event();
    const bytes event = agile_event("odd");
};

TEST_F(event_log, is_the_tpms_in_format_2_or_else_1_and_the_confidential_one_only_without_a_tpm) {
    set_final_events(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, 1, event);
    set_final_events(EFI_CC_FINAL_EVENTS_TABLE_GUID, 2, event + event);
    EXPECT_EQ(captured(), bytes{});

    fake_measurer confidential(firmware, EFI_CC_MEASUREMENT_PROTOCOL_GUID);
    confidential.set_log(2, {header, event, event});
    EXPECT_EQ(captured(), log_table(header + event + event, 2 * event.size(), 2));

    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    EXPECT_EQ(captured(), bytes{});

    const bytes old_event = old_style_event(bytes_of("old"));
    tpm.set_log(1, {old_event, old_event});
    EXPECT_EQ(captured(), log_table(old_event + old_event, 0, 1));
    tpm.logs[2] = {0, 0};
    EXPECT_EQ(captured(), log_table(old_event + old_event, 0, 1));

    tpm.set_log(2, {header, event});
    EXPECT_EQ(captured(), log_table(header + event, event.size(), 2));
    EXPECT_EQ(firmware.pools.at(firmware.table(MEASUREMENT_LOG_TABLE_GUID)).type, memory_type::acpi_reclaim);
    EXPECT_EQ(firmware.console, "");
}

TEST_F(event_log, ends_before_a_last_event_whose_size_cannot_be_told) {
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    tpm.set_log(2, {header});
    EXPECT_EQ(captured(), log_table({}, 0, 2));
    tpm.set_log(2, {header, event, agile_event("unknown algorithm", 1, 12)});
    EXPECT_EQ(captured(), log_table(header + event, 0, 2));
    tpm.logs[2].second = 0;
    EXPECT_EQ(captured(), log_table({}, 0, 2));

    // The register, the type, the digest, the signature's NUL and the number of algorithms.
    for (const std::size_t field : {0U, 4U, 27U, 47U, 56U}) {
        bytes damaged = header;
        damaged[field] ^= 1;
        tpm.set_log(2, {damaged, event});
        EXPECT_EQ(captured(), log_table(damaged, 0, 2)) << field;
    }
}

TEST_F(event_log, counts_the_final_events_up_to_the_first_that_is_empty) {
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    tpm.set_log(2, {header, event});
    for (const auto& [count, counted] :
         std::map<std::uint32_t, std::size_t>{{0, 0}, {1, 1}, {4, 2}, {0x8000'0001, 0}}) {
        set_final_events(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, count, event + event + agile_event("", 0) + event);
        EXPECT_EQ(captured(), log_table(header + event, counted * event.size(), 2)) << count;
    }
}

TEST_F(event_log, a_size_that_would_wrap_fails_like_an_allocation) {
    fake_measurer tpm(firmware, EFI_TCG2_PROTOCOL_GUID);
    tpm.set_log(1, {bytes(28) + le32(UINT32_MAX - 32 - 11)});
    EXPECT_EQ(captured(), bytes{});
    EXPECT_EQ(firmware.console, lines({"ERROR: Unable to allocate memory for event log"}));
}

} // namespace
} // namespace orvex::test
