#pragma once

#include <cstdint>

namespace orvex {

// Unpacks the kernel to `output`. Returns 0, or halts. Called by startup_relocated.
extern "C" std::int32_t decompress_payload(std::uint32_t output, std::uint32_t heap_first, std::uint32_t heap_limit,
                                           std::uint32_t machine_number);

// Recorded for a debugger; the image does not read them.
extern std::uint32_t kernel_output_start;
extern std::uint32_t boot_machine_number;

} // namespace orvex
