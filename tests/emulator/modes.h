// The processor's modes, spelled out apart from the image's own header, so that a slip in either shows.
#pragma once

#include <cstdint>

namespace orvex::test {

constexpr std::uint32_t MODE_MASK = 0x1F;
constexpr std::uint32_t USER = 0x10;
constexpr std::uint32_t FIQ = 0x11;
constexpr std::uint32_t SVC = 0x13;
constexpr std::uint32_t HYP = 0x1A;
constexpr std::uint32_t SYSTEM = 0x1F;

} // namespace orvex::test
