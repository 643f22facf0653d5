/*
 * Gives each test an empty heap by resetting the allocator's globals, which would otherwise carry
 * over from the test before.
 */
#pragma once

#include "boot/heap.h"
#include "tests/common/low_memory.h"

#include <gtest/gtest.h>

namespace orvex::test {

// A fresh heap of the image's size.
class heap_fixture : public testing::Test {
protected:
    heap_fixture() { reset_heap(0x10000); }

    static void reset_heap(std::uint32_t size) {
        heap_start = low_memory::BASE;
        heap_end = heap_start + size;
        // Zero makes the first block start at heap_start.
        heap_next_free = 0;
        heap_live_blocks = 0;
        low_memory::open(heap_start, size);
    }

private:
    low_memory m_memory;
};

} // namespace orvex::test
