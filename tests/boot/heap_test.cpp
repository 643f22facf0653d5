/*
 * Checks where blocks are placed, when their space is reused and which sizes are refused, through
 * the allocator's return values and globals.
 */
#include "support/address.h"
#include "tests/boot/heap_fixture.h"

namespace orvex::test {
namespace {

using heap = heap_fixture;

TEST_F(heap, hands_out_aligned_blocks_and_starts_over_when_all_are_released) {
    EXPECT_EQ(heap_alloc(-1), nullptr);
    EXPECT_EQ(address_of(heap_alloc(3)), heap_start);
    EXPECT_EQ(address_of(heap_alloc(0)), heap_start + 8);
    // A release only counts, whatever the pointer. One block is still live, so the space is not
    // reused yet.
    heap_release(nullptr);
    EXPECT_EQ(address_of(heap_alloc(1)), heap_start + 8);
    heap_release(nullptr);
    heap_release(nullptr);
    EXPECT_EQ(address_of(heap_alloc(1)), heap_start);
}

TEST_F(heap, refuses_a_block_that_reaches_its_end_and_everything_after_that) {
    heap_release(heap_alloc(0xFFFF));
    EXPECT_EQ(heap_next_free, heap_start);
    EXPECT_EQ(heap_alloc(0x10000), nullptr);
    // INT32_MAX twice could wrap a 32-bit sum and seem to fit.
    for (const std::int32_t size : {1, INT32_MAX, INT32_MAX, 1})
        EXPECT_EQ(heap_alloc(size), nullptr);
    EXPECT_EQ(heap_live_blocks, 0);
}

TEST_F(heap, has_no_limit_when_its_end_is_zero) {
    heap_end = 0;
    EXPECT_EQ(address_of(heap_alloc(INT32_MAX)), heap_start);
}

} // namespace
} // namespace orvex::test
