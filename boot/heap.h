// The decoder's memory: blocks are handed out one after another, and come back only all together.
#pragma once

#include <cstdint>

namespace orvex {

extern std::uint32_t heap_start;
extern std::uint32_t heap_end;       // exclusive; 0 means no limit
extern std::uint32_t heap_next_free; // 0 until the first allocation
extern std::int32_t heap_live_blocks;

// Null when refused. After one refusal every request is refused until all blocks have been released.
void* heap_alloc(std::int32_t size);

void heap_release(void* block);

} // namespace orvex
