#include "uefi_stub/tagged_measurement.h"

#include "support/bytes.h"
#include "uefi/measurement.h"
#include "uefi_stub/console.h"
#include "uefi_stub/pool_block.h"

#include <cstring>

namespace orvex {
namespace {

struct tagged_event_description {
    std::uint32_t pcr;
    std::uint32_t id;
    std::uint32_t data_size; // the text with its NUL
    std::array<char, 52> text;
};

constexpr std::array<tagged_event_description, 2> tagged_event_descriptions{{
    {9, 0x8F3B'22EC, 13, {"Orvex initrd"}},
    {9, 0x8F3B'22ED, 26, {"LOADED_IMAGE::LoadOptions"}},
}};

// The description's text follows.
struct [[gnu::packed]] tagged_event_record {
    efi_measurement_event event;
    tcg_tagged_event tag;
};
static_assert(sizeof(tagged_event_record) == 26);

constexpr std::uint16_t EVENT_HEADER_VERSION = 1;
constexpr std::uint64_t HASH_EXTEND_AND_LOG = 0;

efi_status measure(efi_measurement_protocol& protocol, std::uint32_t register_index,
                   const tagged_event_description& description, std::uint32_t address, std::uint32_t size) {
    pool_block<tagged_event_record> record;
    const std::uint32_t record_size = sizeof *record + description.data_size;
    if (const auto status = record.allocate(memory_type::loader_data, record_size); status != EFI_SUCCESS)
        return status;
    record->event = {record_size, {sizeof record->event.header, EVENT_HEADER_VERSION, register_index, EV_EVENT_TAG}};
    record->tag = {description.id, description.data_size};
    std::memcpy(bytes_behind(record.get()), description.text.data(), description.data_size);
    return protocol.hash_log_extend_event(&protocol, HASH_EXTEND_AND_LOG, address, size, &record->event);
}

} // namespace

efi_status log_tagged_measurement(std::uint32_t address, std::uint32_t size, tagged_event event) {
    const tagged_event_description& description = tagged_event_descriptions[static_cast<std::size_t>(event)];
    efi_measurement_protocol* tpm = nullptr;
    efi_cc_measurement_protocol* confidential = nullptr;
    efi_status status = EFI_SUCCESS;

    if ((void)locate_protocol(EFI_TCG2_PROTOCOL_GUID, tpm); tpm != nullptr) {
        status = measure(*tpm, description.pcr, description, address, size);
    } else if ((void)locate_protocol(EFI_CC_MEASUREMENT_PROTOCOL_GUID, confidential); confidential != nullptr) {
        std::uint32_t register_index = 0;
        status = confidential->map_pcr_to_mr_index(confidential, description.pcr, &register_index);
        if (status == EFI_SUCCESS)
            status = measure(confidential->common, register_index, description, address, size);
    } else {
        return EFI_UNSUPPORTED;
    }

    if (status != EFI_SUCCESS)
        log_message(LEVEL_WARNING "WARNING: Failed to measure data for event %d: 0x%lx\n", static_cast<int>(event),
                    status);
    return status;
}

} // namespace orvex
