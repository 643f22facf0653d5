#pragma once

#include "uefi/base.h"

namespace orvex {

struct efi_input_key {
    std::uint16_t scan_code;
    char16_t character;
};
static_assert(sizeof(efi_input_key) == 4);

struct efi_simple_text_input_protocol {
    efi_unused<1> reset;
    efi_status (*read_key_stroke)(efi_simple_text_input_protocol* self, efi_input_key* key);
    efi_event wait_for_key;
};
static_assert(on_target(offsetof(efi_simple_text_input_protocol, wait_for_key) == 8));

struct efi_simple_text_output_protocol {
    efi_unused<1> reset;
    efi_status (*output_string)(efi_simple_text_output_protocol* self, const char16_t* text);
};
static_assert(on_target(offsetof(efi_simple_text_output_protocol, output_string) == 4));

} // namespace orvex
