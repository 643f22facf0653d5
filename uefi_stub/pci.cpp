#include "uefi_stub/pci.h"

#include "uefi/pci.h"
#include "uefi_stub/console.h"
#include "uefi_stub/pool_block.h"

#include <optional>
#include <span>

namespace orvex {
namespace {

constexpr std::uint32_t COMMAND_REGISTER = 0x04;
constexpr std::uint16_t BUS_MASTER_ENABLE = 0x0004;

constexpr std::uint32_t CLASS_REGISTER = 0x0A;
constexpr std::uint16_t VGA_CONTROLLER = 0x0300;
constexpr std::uint16_t PCI_TO_PCI_BRIDGE = 0x0604;

efi_pci_io_protocol* device_of(efi_handle handle) {
    efi_pci_io_protocol* device = nullptr;
    (void)handle_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID, device);
    return device;
}

std::optional<std::uint16_t> read_register(efi_pci_io_protocol& device, std::uint32_t offset) {
    std::uint16_t value = 0;
    if (device.read_config(&device, EFI_PCI_IO_WIDTH_UINT16, offset, 1, &value) != EFI_SUCCESS)
        return std::nullopt;
    return value;
}

bool is_behind_a_bridge(efi_pci_io_protocol& device) {
    efi_uintn bus = 0;
    efi_uintn unused = 0;
    return device.get_location(&device, &unused, &bus, &unused, &unused) == EFI_SUCCESS && bus != 0;
}

// A driver may need DMA to shut its device down, so it goes before the bridge is closed. A display keeps its driver:
// the kernel may be about to use its framebuffer.
void disconnect_drivers(efi_handle handle) {
    efi_pci_io_protocol* const device = device_of(handle);
    if (device == nullptr || !is_behind_a_bridge(*device))
        return;
    if (const auto kind = read_register(*device, CLASS_REGISTER); kind && kind != VGA_CONTROLLER)
        (void)boot_services().disconnect_controller(handle, nullptr, nullptr);
}

void close_if_bridge(efi_handle handle) {
    efi_pci_io_protocol* const device = device_of(handle);
    if (device == nullptr || read_register(*device, CLASS_REGISTER) != PCI_TO_PCI_BRIDGE)
        return;
    std::uint16_t command = read_register(*device, COMMAND_REGISTER).value_or(0);
    if ((command & BUS_MASTER_ENABLE) == 0)
        return;
    command ^= BUS_MASTER_ENABLE;
    if (device->write_config(device, EFI_PCI_IO_WIDTH_UINT16, COMMAND_REGISTER, 1, &command) != EFI_SUCCESS)
        log_message(LEVEL_ERROR "ERROR: Failed to disable PCI busmastering\n");
}

} // namespace

void quiesce_pci_bridges() {
    efi_uintn size = 0;
    efi_status status = locate_handles(EFI_PCI_IO_PROTOCOL_GUID, size, nullptr);
    if (status == EFI_SUCCESS || status == EFI_NOT_FOUND)
        return;

    pool_block<efi_handle> pci_handle;
    if (status == EFI_BUFFER_TOO_SMALL) {
        if (pci_handle.allocate(memory_type::loader_data, size) != EFI_SUCCESS) {
            log_message(LEVEL_ERROR "ERROR: Failed to allocate memory for 'pci_handle'\n");
            return;
        }
        status = locate_handles(EFI_PCI_IO_PROTOCOL_GUID, size, pci_handle.get());
    }
    if (status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
        return;
    }

    const std::span handles{pci_handle.get(), size / sizeof(efi_handle)};
    for (efi_handle handle : handles)
        disconnect_drivers(handle);
    for (efi_handle handle : handles)
        close_if_bridge(handle);
}

} // namespace orvex
