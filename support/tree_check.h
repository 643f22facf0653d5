#pragma once

namespace orvex {

// Whether libfdt can walk this device tree and read its properties without looping, leaving the tree's stated size or
// making a misaligned access, and every "device_type" can be read as a text. The stated size itself is trusted.
//
// Damage that libfdt reports by itself passes, and the memory reservations are not looked at.
[[nodiscard]] bool is_safe_to_read(const void* tree);

} // namespace orvex
