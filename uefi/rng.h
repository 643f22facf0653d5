#pragma once

#include "uefi/base.h"

namespace orvex {

constexpr efi_guid EFI_RNG_PROTOCOL_GUID = make_guid(0x3152bca5, 0xeade, 0x433d, 0x862e, 0xc01cdc291f44);
constexpr efi_guid EFI_RNG_ALGORITHM_RAW = make_guid(0xe43176d7, 0xb6e8, 0x4827, 0xb784, 0x7ffdc4b68561);

struct efi_rng_protocol {
    efi_unused<1> get_info;
    // A null algorithm asks for the firmware's default.
    efi_status (*get_rng)(efi_rng_protocol* self, const efi_guid* algorithm, efi_uintn size, std::uint8_t* buffer);
};
static_assert(on_target(offsetof(efi_rng_protocol, get_rng) == 4));

} // namespace orvex
