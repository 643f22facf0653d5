// Measured boot: the protocols of a TPM 2.0 and of confidential computing, and the events in their logs.
#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr efi_guid EFI_TCG2_PROTOCOL_GUID = make_guid(0x607f766c, 0x7455, 0x42be, 0x930b, 0xe4d76db2720f);
constexpr efi_guid EFI_TCG2_FINAL_EVENTS_TABLE_GUID = make_guid(0x1e2ed096, 0x30e2, 0x4254, 0xbd89, 0x863bbef82325);
constexpr efi_guid EFI_CC_MEASUREMENT_PROTOCOL_GUID = make_guid(0x96751a3d, 0x72f4, 0x41a6, 0xa794, 0xed5d0e67ae6b);
constexpr efi_guid EFI_CC_FINAL_EVENTS_TABLE_GUID = make_guid(0xdd4a4648, 0x2de7, 0x4665, 0x964d, 0x21d9ef5fb446);

constexpr std::uint32_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
constexpr std::uint32_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

constexpr std::uint32_t EV_NO_ACTION = 3;
constexpr std::uint32_t EV_EVENT_TAG = 6;

// What is handed in to be logged; the event's data follows.
struct [[gnu::packed]] efi_measurement_event {
    std::uint32_t size; // with the data
    struct [[gnu::packed]] {
        std::uint32_t size;
        std::uint16_t version;
        std::uint32_t register_index;
        std::uint32_t event_type;
    } header;
};
static_assert(sizeof(efi_measurement_event) == 18);

// The data of an EV_EVENT_TAG event; `data_size` bytes follow.
struct [[gnu::packed]] tcg_tagged_event {
    std::uint32_t id;
    std::uint32_t data_size;
};
static_assert(sizeof(tcg_tagged_event) == 8);

// The TPM's protocol, and the first members of the confidential-computing one.
struct efi_measurement_protocol {
    efi_unused<1> get_capability;
    efi_status (*get_event_log)(efi_measurement_protocol* self, std::uint32_t format, std::uint64_t* location,
                                std::uint64_t* last_entry, std::uint8_t* truncated);
    efi_status (*hash_log_extend_event)(efi_measurement_protocol* self, std::uint64_t flags, std::uint64_t data,
                                        std::uint64_t data_size, const efi_measurement_event* event);
};
static_assert(on_target(offsetof(efi_measurement_protocol, hash_log_extend_event) == 8));

struct efi_cc_measurement_protocol {
    efi_measurement_protocol common;
    efi_status (*map_pcr_to_mr_index)(efi_cc_measurement_protocol* self, std::uint32_t pcr, std::uint32_t* index);
};
static_assert(on_target(offsetof(efi_cc_measurement_protocol, map_pcr_to_mr_index) == 12));

// In a log, each event begins where the last one ended, at any alignment.

// Every event of a format-1 log, and the first of a format-2 log; `event_size` bytes follow.
struct [[gnu::packed]] tcg_pcr_event {
    std::uint32_t pcr_index;
    std::uint32_t event_type;
    std::array<std::uint8_t, 20> digest;
    std::uint32_t event_size;
};
static_assert(sizeof(tcg_pcr_event) == 32);

// The first event of a format-2 log; `number_of_algorithms` of tcg_digest_size follow.
struct [[gnu::packed]] tcg_log_header {
    tcg_pcr_event event;
    std::array<char, 16> signature;
    std::array<std::uint8_t, 8> platform_and_version;
    std::uint32_t number_of_algorithms;
};
static_assert(offsetof(tcg_log_header, number_of_algorithms) == 56 && sizeof(tcg_log_header) == 60);

struct [[gnu::packed]] tcg_digest_size {
    std::uint16_t algorithm_id;
    std::uint16_t digest_size;
};
static_assert(sizeof(tcg_digest_size) == 4);

// Every later event. For each digest a 16-bit algorithm and its bytes follow, then a 32-bit size and the data.
struct [[gnu::packed]] tcg_pcr_event2 {
    std::uint32_t pcr_index;
    std::uint32_t event_type;
    std::uint32_t digest_count;
};
static_assert(sizeof(tcg_pcr_event2) == 12);

// Events of the later kind follow.
struct [[gnu::packed]] efi_final_events_table {
    std::uint64_t version;
    std::uint64_t number_of_events;
};
static_assert(sizeof(efi_final_events_table) == 16);

} // namespace orvex
