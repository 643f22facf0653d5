#include "uefi_stub/secure_boot.h"

#include "uefi_stub/console.h"
#include "uefi_stub/stub.h"

namespace orvex {
namespace {

constexpr efi_guid MOK_VARIABLE_VENDOR_GUID = make_guid(0x605dab50, 0xe046, 0x4300, 0xabb6, 0x3dd810dd8b23);

efi_status read_byte(const char16_t* name, const efi_guid& vendor, std::uint8_t& value,
                     std::uint32_t* attributes = nullptr) {
    efi_uintn size = sizeof value;
    return runtime_services().get_variable(name, &vendor, attributes, &size, &value);
}

// A first-stage loader says so when its owner has turned verification off. A variable that outlives a reset could
// have been written by any operating system, and counts for nothing.
bool is_waived_by_loader() {
    std::uint8_t waived = 0;
    std::uint32_t attributes = 0;
    return read_byte(u"MokSBStateRT", MOK_VARIABLE_VENDOR_GUID, waived, &attributes) == EFI_SUCCESS &&
           (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && waived == 1;
}

} // namespace

secure_boot_state query_secure_boot_state() {
    std::uint8_t secure_boot = 0;
    const efi_status status = read_byte(u"SecureBoot", EFI_GLOBAL_VARIABLE, secure_boot);
    if (status == EFI_NOT_FOUND)
        return secure_boot_state::disabled;
    if (status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
        return secure_boot_state::undetermined;
    }

    std::uint8_t setup_mode = 0;
    (void)read_byte(u"SetupMode", EFI_GLOBAL_VARIABLE, setup_mode);
    if (secure_boot == 0 || setup_mode == 1 || is_waived_by_loader())
        return secure_boot_state::disabled;

    log_message(LEVEL_INFO "UEFI Secure Boot is enabled.\n");
    return secure_boot_state::enabled;
}

} // namespace orvex
