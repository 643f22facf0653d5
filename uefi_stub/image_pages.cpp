#include "uefi_stub/image_pages.h"

#include "uefi_stub/console.h"
#include "uefi_stub/pages.h"
#include "uefi_stub/stub.h"

#include <cstring>

namespace orvex {

efi_status copy_image_to_new_pages(std::uint32_t* image_address, std::uint32_t image_size,
                                   std::uint32_t allocation_size, std::uint32_t preferred_address,
                                   std::uint32_t alignment, std::uint32_t lowest_address) {
    if (image_address == nullptr || image_size == 0 || image_size > allocation_size)
        return EFI_INVALID_PARAMETER;

    std::uint32_t address = preferred_address;
    if (alloc_pages_at(allocation_size, address) != EFI_SUCCESS) {
        const auto status = alloc_lowest_fit(allocation_size, alignment, address, lowest_address);
        if (status != EFI_SUCCESS) {
            log_message(LEVEL_ERROR "ERROR: Failed to allocate usable memory for kernel.\n");
            return status;
        }
    }
    std::memcpy(pointer_to<void>(address), pointer_to<void>(*image_address), image_size);
    *image_address = address;
    return EFI_SUCCESS;
}

void protect_image_regions(std::uint32_t image_base, std::uint32_t image_size, std::uint32_t code_size) {
    efi_memory_attribute_protocol* memory = nullptr;
    if (locate_protocol(EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, memory) != EFI_SUCCESS)
        return;

    std::uint64_t attributes = 0;
    if (const auto status = memory->get_memory_attributes(memory, image_base, image_size, &attributes);
        status != EFI_SUCCESS) {
        log_message(LEVEL_WARNING "WARNING: Failed to retrieve memory attributes for image region: 0x%lx\n", status);
        return;
    }
    if (memory->set_memory_attributes(memory, image_base, code_size, EFI_MEMORY_RO) != EFI_SUCCESS) {
        log_message(LEVEL_WARNING "WARNING: Failed to remap code region read-only\n");
        return;
    }

    if ((attributes & EFI_MEMORY_XP) != 0) {
        if (memory->clear_memory_attributes(memory, image_base, code_size, EFI_MEMORY_XP) != EFI_SUCCESS)
            log_message(LEVEL_WARNING "WARNING: Failed to remap code region executable\n");
    } else if (memory->set_memory_attributes(memory, image_base + code_size, image_size - code_size, EFI_MEMORY_XP) !=
               EFI_SUCCESS) {
        log_message(LEVEL_WARNING "WARNING: Failed to remap data region non-executable\n");
    }
}

} // namespace orvex
