#include "uefi_stub/exit_boot.h"

#include "uefi_stub/device_tree.h"
#include "uefi_stub/memory_map.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pci.h"
#include "uefi_stub/pool_block.h"
#include "uefi_stub/runtime_map.h"

namespace orvex {

efi_status patch_chosen_memory_map(memory_map_record& map, exit_context& context) {
    context.map_record = &map;
    const bool is_done = assign_runtime_virtual_addresses(map, context.runtime_map, context.runtime_count) &&
                         describe_memory_map(context.device_tree, map);
    return is_done ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

efi_status leave_boot_services(efi_handle image_handle, exit_context& context, exit_callback callback) {
    if (boot_option_flags.flag_disable_early_pci_dma)
        quiesce_pci_bridges();

    memory_map_record* map = nullptr;
    if (const auto status = fetch_memory_map(map, /*install=*/true); status != EFI_SUCCESS)
        return status;
    pool_block block(map);

    // The map key goes stale if anything is allocated or freed from here on.
    if (const auto status = callback(*map, context); status != EFI_SUCCESS) {
        remove_configuration_table(HANDOVER_MEMORY_MAP_TABLE_GUID);
        return status;
    }
    block.hand_to_kernel();
    if (const auto status = boot_services().exit_boot_services(image_handle, map->map_key);
        status != EFI_INVALID_PARAMETER)
        return status;

    // One of the firmware's own events changed the map. The first attempt has stopped those, so a second is enough.
    if (const auto status = read_memory_map(*map); status != EFI_SUCCESS)
        return status;
    if (const auto status = callback(*map, context); status != EFI_SUCCESS)
        return status;
    return boot_services().exit_boot_services(image_handle, map->map_key);
}

} // namespace orvex
