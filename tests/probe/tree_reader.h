// The probe reads the device tree by itself: a second opinion beside libfdt, which wrote it.
#pragma once

#include "support/bytes.h"

#include <string_view>

namespace probe {

// 0 if there is no tree at that place.
std::uint32_t tree_size(const std::uint8_t* tree);

// A property of the first child of the root whose name begins with `node`. Empty if there is none.
orvex::byte_view find_property(const std::uint8_t* tree, std::string_view node, std::string_view property);

} // namespace probe
