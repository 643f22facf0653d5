#pragma once

#include <cstdint>

namespace orvex::test {

// Host memory that 32-bit addresses can reach, for product code that runs on the host. One at a time.
// Under the address sanitizer only the stretches that are open may be touched.
class low_memory {
public:
    static constexpr std::uint32_t BASE = 0x5000'0000;
    static constexpr std::uint32_t SIZE = 0x0800'0000;

    low_memory();
    low_memory(const low_memory&) = delete;
    low_memory& operator=(const low_memory&) = delete;
    ~low_memory();

    static void open(std::uint32_t address, std::uint32_t size);
    static void close(std::uint32_t address, std::uint32_t size);
};

} // namespace orvex::test
