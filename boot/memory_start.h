#pragma once

#include <cstdint>

namespace orvex {

// Where RAM starts for the kernel, by the boot loader's device tree: the guess if the tree allows it, else the lowest
// usable address rounded up to 2 MiB. Whenever the tree is missing, unsafe to read or of no help, the guess stands.
//
// Called by startup_entry, before the zero-initialised area is cleared.
extern "C" std::uint32_t choose_memory_start(std::uint32_t guess, const void* tree);

} // namespace orvex
