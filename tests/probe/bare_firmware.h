// Where things lie under the bare firmware.
#pragma once

#include <cstdint>

namespace probe {

constexpr std::uint32_t BARE_FREE_MEMORY = 0x4020'0000;
constexpr std::uint32_t BARE_IMAGE = 0x4600'0000; // the test puts it there
constexpr std::uint32_t BARE_FIRMWARE = 0x4700'0000;
constexpr std::uint32_t BARE_EARLIER_SEED = 0x4708'0000; // a table of the test's, if its size is not 0
constexpr std::uint32_t BARE_DEVICE_TREE = 0x4709'0000;  // a tree of the test's, if its first word is not 0
constexpr std::uint32_t BARE_POOL = 0x4710'0000;
constexpr std::uint32_t BARE_RUNTIME_REGION = 0x4720'1000;

} // namespace probe
