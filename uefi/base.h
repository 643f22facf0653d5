// The types that the whole firmware interface is made of. These headers declare only what we use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvex {

// UINTN. It stays 32 bits wide when the tests compile the stub for their host.
using efi_uintn = std::uint32_t;
using efi_handle = void*;
using efi_event = void*;

// Stands in a table for members that we never use.
template <std::size_t COUNT>
using efi_unused = std::array<const void*, COUNT>;

// For asserting a layout that holds pointers, which is the firmware's only on the target.
constexpr bool on_target(bool condition) {
    return sizeof(void*) != 4 || condition;
}

enum [[nodiscard]] efi_status : std::uint32_t{
    EFI_SUCCESS = 0,
    EFI_LOAD_ERROR = 0x8000'0001,
    EFI_INVALID_PARAMETER = 0x8000'0002,
    EFI_UNSUPPORTED = 0x8000'0003,
    EFI_BUFFER_TOO_SMALL = 0x8000'0005,
    EFI_NOT_READY = 0x8000'0006,
    EFI_DEVICE_ERROR = 0x8000'0007,
    EFI_OUT_OF_RESOURCES = 0x8000'0009,
    EFI_NOT_FOUND = 0x8000'000E,
    EFI_TIMEOUT = 0x8000'0012,
};

struct efi_guid {
    std::uint32_t first;
    std::uint16_t second;
    std::uint16_t third;
    std::array<std::uint8_t, 8> rest;

    bool operator==(const efi_guid&) const = default;
};
static_assert(sizeof(efi_guid) == 16);

// Takes the five groups as they are written.
consteval efi_guid make_guid(std::uint32_t first, std::uint16_t second, std::uint16_t third, std::uint16_t fourth,
                             std::uint64_t fifth) {
    efi_guid guid{first, second, third, {}};
    const std::uint64_t rest = std::uint64_t{fourth} << 48 | fifth;
    for (std::size_t i = 0; i < guid.rest.size(); ++i)
        guid.rest[i] = static_cast<std::uint8_t>(rest >> (56 - 8 * i));
    return guid;
}

} // namespace orvex
