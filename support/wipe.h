#pragma once

#include "support/bytes.h"

namespace orvex {

// Zeroes a secret. The stores are volatile, so the compiler keeps them although nothing reads the memory again.
inline void wipe(byte_span secret) {
    for (volatile std::uint8_t& byte : secret)
        byte = 0;
}

} // namespace orvex
