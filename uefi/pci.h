#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr efi_guid EFI_PCI_IO_PROTOCOL_GUID = make_guid(0x4cf5b200, 0x68b8, 0x4ca5, 0x9eec, 0xb23e3f50029a);

constexpr std::uint32_t EFI_PCI_IO_WIDTH_UINT16 = 1;

struct efi_pci_io_protocol {
    using config_access = efi_status (*)(efi_pci_io_protocol* self, std::uint32_t width, std::uint32_t offset,
                                         efi_uintn count, void* buffer);

    efi_unused<6> poll_memory_and_io;
    config_access read_config;
    config_access write_config;
    efi_unused<6> copy_mem_to_flush;
    efi_status (*get_location)(efi_pci_io_protocol* self, efi_uintn* segment, efi_uintn* bus, efi_uintn* device,
                               efi_uintn* function);
};
static_assert(on_target(offsetof(efi_pci_io_protocol, read_config) == 24));
static_assert(on_target(offsetof(efi_pci_io_protocol, get_location) == 56));

} // namespace orvex
