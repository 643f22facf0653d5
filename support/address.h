// Physical addresses are 32-bit numbers, and memory is always mapped one to one.
#pragma once

#include <cstdint>

namespace orvex {

constexpr std::uint64_t ADDRESS_SPACE_SIZE = 0x1'0000'0000;

inline std::uint32_t address_of(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <typename T>
T* pointer_to(std::uint32_t address) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// `alignment` is a power of two.
template <typename T>
constexpr T round_down(T value, std::uint32_t alignment) {
    return value & ~static_cast<T>(alignment - 1);
}

// `alignment` is a power of two. Pass a 64-bit value where the result may reach 4 GiB.
template <typename T>
constexpr T round_up(T value, std::uint32_t alignment) {
    return round_down<T>(value + (alignment - 1), alignment);
}

} // namespace orvex
