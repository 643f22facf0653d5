#pragma once

#include "support/bytes.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex {

struct exit_context {
    memory_map_record* map_record; // set by the callback
    byte_span runtime_map;         // empty with flag_novamap
    std::uint32_t runtime_count;   // set by the callback
    void* device_tree;
};

// Runs between reading the memory map and ExitBootServices, perhaps twice, and so must call no boot service.
using exit_callback = efi_status (*)(memory_map_record& map, exit_context& context);

// The callback of a boot: assigns the virtual addresses, and points "/chosen" at the map.
efi_status patch_chosen_memory_map(memory_map_record& map, exit_context& context);

// Stops PCI DMA if that was asked for, installs the final memory map as the kernel's table and ends boot services.
// The caller reports a failure.
efi_status leave_boot_services(efi_handle image_handle, exit_context& context, exit_callback callback);

} // namespace orvex
