#include "uefi_stub/key_wait.h"

#include "uefi_stub/stub.h"

namespace orvex {
namespace {

constexpr std::uint64_t TICKS_PER_MICROSECOND = 10;

efi_status wait_with_timer(efi_simple_text_input_protocol& input, efi_event timer, std::uint32_t microseconds,
                           efi_input_key& key) {
    if (const auto status = boot_services().set_timer(timer, EFI_TIMER_RELATIVE, microseconds * TICKS_PER_MICROSECOND);
        status != EFI_SUCCESS)
        return status;

    const std::array events{input.wait_for_key, timer};
    efi_uintn index = 0;
    if (const auto status = boot_services().wait_for_event(events.size(), events.data(), &index); status != EFI_SUCCESS)
        return status;
    return index == 0 ? input.read_key_stroke(&input, &key) : EFI_TIMEOUT;
}

} // namespace

efi_status wait_key_or_timeout(std::uint32_t microseconds, efi_input_key& key) {
    if (system_table->con_in == nullptr)
        return EFI_UNSUPPORTED;
    efi_event timer = nullptr;
    if (const auto status = boot_services().create_event(EFI_EVT_TIMER, 0, nullptr, nullptr, &timer);
        status != EFI_SUCCESS)
        return status;
    const efi_status status = wait_with_timer(*system_table->con_in, timer, microseconds, key);
    (void)boot_services().close_event(timer);
    return status;
}

} // namespace orvex
