#include "uefi_stub/stub.h"

#include <algorithm>
#include <span>

namespace orvex {

efi_system_table* system_table = nullptr;

void* lookup_config_table(efi_guid guid) {
    const std::span entries{system_table->configuration_table, system_table->number_of_table_entries};
    const auto entry = std::ranges::find(entries, guid, &efi_configuration_table::vendor_guid);
    return entry != entries.end() ? entry->vendor_table : nullptr;
}

} // namespace orvex
