#include "boot/payload.h"

// Placed by the linker script.
extern "C" const std::uint8_t kernel_payload[];
extern "C" const std::uint8_t payload_size_word[];
extern "C" const std::uint32_t kernel_bss_word;

namespace orvex {

byte_view payload_bytes() {
    return {kernel_payload, payload_size_word + sizeof(std::uint32_t)};
}

std::uint32_t kernel_unpacked_size() {
    return load_le32(payload_size_word);
}

std::uint32_t kernel_bss_size() {
    return kernel_bss_word;
}

} // namespace orvex
