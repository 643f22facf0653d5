#include "uefi_stub/measurement_log.h"

#include "support/address.h"
#include "support/bytes.h"
#include "uefi/measurement.h"
#include "uefi_stub/console.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/pool_block.h"

#include <algorithm>
#include <cstring>

namespace orvex {
namespace {

constexpr std::array<char, 16> LOG_SIGNATURE{"Spec ID Event03"};

// The firmware does not say where its log or its final events end, so there is no bound but their own sizes.
struct event_log {
    std::uint32_t format = 0;
    std::uint64_t location = 0;
    std::uint64_t last_entry = 0;
    std::uint8_t truncated = 0;
    const efi_final_events_table* final_events = nullptr;

    template <typename T>
    const T& first_event() const {
        return *pointer_to<const T>(static_cast<std::uint32_t>(location));
    }

    template <typename T>
    const T& last_event() const {
        return *pointer_to<const T>(static_cast<std::uint32_t>(last_entry));
    }
};

bool is_valid(const tcg_log_header& header) {
    return header.event.pcr_index == 0 && header.event.event_type == EV_NO_ACTION &&
           header.event.digest == decltype(header.event.digest){} && header.signature == LOG_SIGNATURE &&
           header.number_of_algorithms != 0;
}

const tcg_digest_size* find_algorithm(const tcg_log_header& header, std::uint16_t id) {
    const std::span algorithms{reinterpret_cast<const tcg_digest_size*>(bytes_behind(&header)),
                               header.number_of_algorithms};
    const auto found = std::ranges::find_if(algorithms, [id](const auto& each) { return each.algorithm_id == id; });
    return found != algorithms.end() ? &*found : nullptr;
}

// An event does not say how long its digests are; the log's header does. 0 if the two do not agree.
std::uint32_t crypto_agile_size(const tcg_pcr_event2& event, const tcg_log_header& header) {
    if (!is_valid(header) || event.digest_count != header.number_of_algorithms)
        return 0;

    const auto* const start = reinterpret_cast<const std::uint8_t*>(&event);
    std::uint32_t size = sizeof event;
    for (std::uint32_t i = 0; i < event.digest_count; ++i) {
        const tcg_digest_size* const algorithm = find_algorithm(header, load_le16(start + size));
        if (algorithm == nullptr)
            return 0;
        size += std::uint32_t{sizeof algorithm->algorithm_id} + algorithm->digest_size;
    }
    const std::uint32_t data_size = load_le32(start + size);
    return event.event_type == 0 && data_size == 0 ? 0 : size + std::uint32_t{sizeof data_size} + data_size;
}

std::uint32_t size_of_log(const event_log& log) {
    if (log.last_entry == 0)
        return 0;
    const auto before_last = static_cast<std::uint32_t>(log.last_entry - log.location);
    if (log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2)
        return before_last + std::uint32_t{sizeof(tcg_pcr_event)} + log.last_event<tcg_pcr_event>().event_size;
    return before_last + crypto_agile_size(log.last_event<tcg_pcr_event2>(), log.first_event<tcg_log_header>());
}

std::uint32_t size_of_final_events(const event_log& log) {
    if (log.final_events == nullptr)
        return 0;
    std::uint32_t total = 0;
    for (auto left = static_cast<std::int32_t>(log.final_events->number_of_events); left > 0; --left) {
        const auto& event = *reinterpret_cast<const tcg_pcr_event2*>(bytes_behind(log.final_events) + total);
        const std::uint32_t size = crypto_agile_size(event, log.first_event<tcg_log_header>());
        if (size == 0)
            break;
        total += size;
    }
    return total;
}

void install_measurement_log_table(const event_log& log) {
    const std::uint32_t log_size = size_of_log(log);
    const std::uint64_t table_size = std::uint64_t{log_size} + sizeof(measurement_log_table) + MEASUREMENT_LOG_PADDING;
    pool_block<measurement_log_table> table;
    if (table.allocate(memory_type::acpi_reclaim, table_size) != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Unable to allocate memory for event log\n");
        return;
    }

    *table = {log_size, size_of_final_events(log), static_cast<std::uint8_t>(log.format)};
    std::uint8_t* const log_bytes = bytes_behind(table.get());
    std::memcpy(log_bytes, &log.first_event<std::uint8_t>(), log_size);
    std::memset(log_bytes + log_size, 0, MEASUREMENT_LOG_PADDING);
    if (install_configuration_table(MEASUREMENT_LOG_TABLE_GUID, table.get()) == EFI_SUCCESS)
        table.hand_to_kernel();
}

bool ask_for_log(efi_measurement_protocol& protocol, std::uint32_t format, event_log& log) {
    log = {.format = format};
    return protocol.get_event_log(&protocol, format, &log.location, &log.last_entry, &log.truncated) == EFI_SUCCESS &&
           log.location != 0;
}

bool ask_for_crypto_agile_log(efi_measurement_protocol& protocol, const efi_guid& final_events, event_log& log) {
    if (!ask_for_log(protocol, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, log))
        return false;
    log.final_events = static_cast<const efi_final_events_table*>(lookup_config_table(final_events));
    return true;
}

bool find_log(event_log& log) {
    efi_measurement_protocol* protocol = nullptr;
    if (locate_protocol(EFI_TCG2_PROTOCOL_GUID, protocol) == EFI_SUCCESS)
        return ask_for_crypto_agile_log(*protocol, EFI_TCG2_FINAL_EVENTS_TABLE_GUID, log) ||
               ask_for_log(*protocol, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, log);
    return locate_protocol(EFI_CC_MEASUREMENT_PROTOCOL_GUID, protocol) == EFI_SUCCESS &&
           ask_for_crypto_agile_log(*protocol, EFI_CC_FINAL_EVENTS_TABLE_GUID, log);
}

} // namespace

void capture_measurement_log() {
    if (event_log log; find_log(log))
        install_measurement_log_table(log);
}

} // namespace orvex
