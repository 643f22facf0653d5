#include "boot/decompress.h"

#include "boot/halt.h"
#include "boot/heap.h"
#include "boot/payload.h"
#include "boot/xz_stream.h"
#include "support/address.h"

namespace orvex {

std::uint32_t kernel_output_start;
std::uint32_t boot_machine_number;

std::int32_t decompress_payload(std::uint32_t output, std::uint32_t heap_first, std::uint32_t heap_limit,
                                std::uint32_t machine_number) {
    kernel_output_start = output;
    heap_start = heap_first;
    heap_end = heap_limit;
    boot_machine_number = machine_number;

    announce("Uncompressing Orvex...");
    const byte_span kernel{pointer_to<std::uint8_t>(output), kernel_unpacked_size()};
    if (decompress_xz_buffer(payload_bytes(), kernel, halt_with_message) != 0)
        halt_with_message("decompressor returned an error");
    announce(" done, booting the kernel.\n");
    return 0;
}

} // namespace orvex
