#pragma once

#include "support/bytes.h"

#include <lzma.h>

namespace orvex {

// Serves liblzma from the decompression heap.
extern const lzma_allocator HEAP_ALLOCATOR;

// What the stream's index must say about a block.
struct xz_block_sizes {
    lzma_vli unpadded;
    lzma_vli unpacked;
};

// Decodes the block at the start of `input` (not empty) to the start of `output`, and moves both past it.
lzma_ret decode_xz_block(byte_view& input, byte_span& output, lzma_check check, xz_block_sizes& sizes);

} // namespace orvex
