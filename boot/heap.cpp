#include "boot/heap.h"

#include "support/address.h"

#include <algorithm>

namespace orvex {

std::uint32_t heap_start;
std::uint32_t heap_end;
std::uint32_t heap_next_free;
std::int32_t heap_live_blocks;

void* heap_alloc(std::int32_t size) {
    if (size < 0)
        return nullptr;

    const std::uint64_t block = round_up<std::uint64_t>(heap_next_free != 0 ? heap_next_free : heap_start, 8);
    const std::uint64_t block_end = block + static_cast<std::uint32_t>(size);
    // Were this to wrap, the next request would be granted outside the heap.
    heap_next_free = static_cast<std::uint32_t>(std::min(block_end, ADDRESS_SPACE_SIZE - 1));
    if (heap_end != 0 && block_end >= heap_end)
        return nullptr;

    ++heap_live_blocks;
    return pointer_to<void>(static_cast<std::uint32_t>(block));
}

void heap_release(void* /*block*/) {
    if (--heap_live_blocks == 0)
        heap_next_free = heap_start;
}

} // namespace orvex
