#include "uefi_stub/stub.h"

#include <span>

namespace orvex {

efi_system_table* system_table;

void* lookup_config_table(efi_guid guid) {
    for (const auto& entry : std::span{system_table->configuration_table, system_table->number_of_table_entries}) {
        if (entry.vendor_guid == guid)
            return entry.vendor_table;
    }
    return nullptr;
}

} // namespace orvex
