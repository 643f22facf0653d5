// Raw bytes. The loads work at any alignment: old cores, and new ones with the MMU off, cannot load a misaligned word.
#pragma once

#include <cstdint>
#include <span>

namespace orvex {

using byte_view = std::span<const std::uint8_t>;
using byte_span = std::span<std::uint8_t>;

inline std::uint16_t load_le16(const void* place) {
    const auto* bytes = static_cast<const std::uint8_t*>(place);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t load_le32(const void* place) {
    const auto* bytes = static_cast<const std::uint8_t*>(place);
    return load_le16(bytes) | std::uint32_t{load_le16(bytes + 2)} << 16;
}

inline std::uint16_t load_be16(const void* place) {
    const auto* bytes = static_cast<const std::uint8_t*>(place);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline std::uint32_t load_be32(const void* place) {
    const auto* bytes = static_cast<const std::uint8_t*>(place);
    return std::uint32_t{load_be16(bytes)} << 16 | load_be16(bytes + 2);
}

// The bytes that follow a header.
template <typename T>
std::uint8_t* bytes_behind(T* header) {
    return reinterpret_cast<std::uint8_t*>(header + 1);
}

template <typename T>
const std::uint8_t* bytes_behind(const T* header) {
    return reinterpret_cast<const std::uint8_t*>(header + 1);
}

} // namespace orvex
