#include "uefi_stub/initrd.h"

#include "uefi/file.h"
#include "uefi_stub/console.h"
#include "uefi_stub/file_loader.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pages.h"
#include "uefi_stub/pool_block.h"
#include "uefi_stub/tagged_measurement.h"

#include <algorithm>

namespace orvex {
namespace {

constexpr std::uint32_t REACH_ALIGNMENT = 0x40'0000;
constexpr std::uint32_t KERNEL_REACH = 0x2000'0000;

struct provider_device_path {
    efi_device_path vendor_node;
    efi_guid vendor;
    efi_device_path end;
};
static_assert(sizeof(provider_device_path) == 24);

constexpr provider_device_path PROVIDER_PATH{
    {EFI_MEDIA_DEVICE_PATH, EFI_MEDIA_VENDOR_NODE, offsetof(provider_device_path, end)},
    ORVEX_EFI_INITRD_MEDIA_GUID,
    EFI_END_OF_DEVICE_PATH,
};

// The provider may deliver less than it asked room for, so the pages keep a size of their own.
struct ram_disk {
    page_block pages;
    std::uint32_t size = 0;
};

// EFI_NOT_FOUND when there is no provider.
efi_status load_from_provider(std::uint32_t max_address, ram_disk& disk) {
    const efi_device_path* path = &PROVIDER_PATH.vendor_node;
    efi_load_file2_protocol* provider = nullptr;
    if (const auto status = locate_protocol_on_path(EFI_LOAD_FILE2_PROTOCOL_GUID, path, provider);
        status != EFI_SUCCESS)
        return status;

    efi_uintn size = 0;
    if (provider->load_file(provider, path, false, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
        return EFI_LOAD_ERROR;
    if (const auto status = disk.pages.allocate_below(size, max_address); status != EFI_SUCCESS)
        return status;
    if (provider->load_file(provider, path, false, &size, disk.pages.data()) != EFI_SUCCESS || size > disk.pages.size())
        return EFI_LOAD_ERROR;
    disk.size = size;

    log_message(LEVEL_INFO "Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path\n");
    if (size != 0 && log_tagged_measurement(disk.pages.address(), size, tagged_event::initrd) == EFI_SUCCESS)
        log_message(LEVEL_INFO "Measured initrd data into PCR 9\n");
    return EFI_SUCCESS;
}

efi_status load_from_files(const efi_loaded_image_protocol& image, std::uint32_t preferred_max_address,
                           std::uint32_t max_address, ram_disk& disk) {
    std::uint32_t address = 0;
    const efi_status status =
        load_files_from_option(image, u"initrd=", preferred_max_address, max_address, &address, &disk.size);
    if (status == EFI_SUCCESS) {
        disk.pages.adopt(address, disk.size);
        log_message(LEVEL_INFO "Loaded initrd from command line option\n");
    }
    return status;
}

efi_status install_initrd_table(ram_disk& disk, initrd_table** installed_table) {
    pool_block<initrd_table> table;
    if (const auto status = table.allocate(memory_type::loader_data); status != EFI_SUCCESS)
        return status;
    *table = {.base = disk.pages.address(), .size = disk.size};
    if (const auto status = install_configuration_table(ORVEX_EFI_INITRD_MEDIA_GUID, table.get());
        status != EFI_SUCCESS)
        return status;
    if (installed_table != nullptr)
        *installed_table = table.get();
    table.hand_to_kernel();
    disk.pages.hand_to_kernel();
    return EFI_SUCCESS;
}

} // namespace

efi_status fetch_initrd(const efi_loaded_image_protocol* image, std::uint32_t preferred_max_address,
                        std::uint32_t max_address, initrd_table** installed_table) {
    if (boot_option_flags.flag_noinitrd)
        return EFI_SUCCESS;

    ram_disk disk;
    efi_status status = load_from_provider(max_address, disk);
    if (status == EFI_NOT_FOUND) {
        status = image != nullptr ? load_from_files(*image, preferred_max_address, max_address, disk) : EFI_NOT_READY;
        if (status == EFI_NOT_READY || status == EFI_UNSUPPORTED)
            return EFI_SUCCESS;
    }
    if (status == EFI_SUCCESS)
        status = install_initrd_table(disk, installed_table);
    if (status != EFI_SUCCESS)
        log_message(LEVEL_ERROR "ERROR: Failed to load initrd: 0x%lx\n", status);
    return status;
}

std::uint32_t initrd_max_address(std::uint32_t image_addr) {
    return std::min(round_down(image_addr, REACH_ALIGNMENT), ANY_ADDRESS - KERNEL_REACH) + KERNEL_REACH;
}

} // namespace orvex
