#pragma once

#include <cstdint>

namespace probe {

// Reports what the UEFI stub left for the kernel, if the tree says that it ran.
void report_uefi_handover(const std::uint8_t* tree);

} // namespace probe
