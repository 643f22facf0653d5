#pragma once

#include <cstdint>

namespace orvex {

enum class secure_boot_state : std::uint32_t {
    undetermined = 1,
    disabled = 2,
    enabled = 3,
};

secure_boot_state query_secure_boot_state();

} // namespace orvex
