// Decodes one XZ block without a dictionary of its own. This is the only file that leans on how liblzma works inside.
//
// liblzma decodes into a dictionary that it allocates, and copies from there to the output. We make the dictionary
// as large as the block and answer that allocation with the output's address, so each copy is of bytes onto
// themselves, which our memcpy skips. That is sound in this version because:
//
//  - The dictionary is filled from its first byte on, and starts over only when it is full or the data asks for a
//    reset. We read the chunk headers first, and a block with a reset in its middle never gets the output.
//  - Given all input and all output at once, LZMA2 finishes before the branch converter rewrites any of the history.
//  - Nothing else that it allocates is larger than LARGEST_HEAP_DICTIONARY, so the request cannot be mistaken.
//    A dictionary up to that size simply comes from the heap.
//  - It rounds the dictionary up to HISTORY_GRANULE and zeroes the last byte, which can lie past the block's end.
//    We put those bytes back; the linker script sees to it that they are never code that still runs.

#include "boot/xz_block.h"

#include "boot/heap.h"
#include "boot/image_layout.h"
#include "support/address.h"

#include <algorithm>
#include <array>
#include <optional>

static_assert(LZMA_VERSION == 50040012, "check the comment above against this version of liblzma");

namespace orvex {
namespace {

// Above the LZMA decoder's 28 KiB of state, and below what that and the smaller blocks leave of the heap.
constexpr std::uint32_t LARGEST_HEAP_DICTIONARY = 30 * 1024;

// What dictionary property 39 stands for.
constexpr std::uint32_t LARGEST_ANNOUNCED_DICTIONARY = 0xC000'0000;

// `history` is the output that is to serve as the dictionary, or null.
void* allocate(void* history, std::size_t count, std::size_t size) {
    const std::size_t bytes = count * size;
    if (history != nullptr && bytes > LARGEST_HEAP_DICTIONARY)
        return history;
    return heap_alloc(static_cast<std::int32_t>(bytes));
}

void release(void* history, void* block) {
    if (block != nullptr && block != history)
        heap_release(block);
}

struct lzma2_chunk {
    std::size_t packed_size; // with its header
    std::uint32_t unpacked_size;
    bool resets_dictionary;
};

constexpr std::uint8_t CONTROL_END = 0x00;
constexpr std::uint8_t CONTROL_STORED_AFTER_RESET = 0x01;
constexpr std::uint8_t CONTROL_STORED = 0x02;
constexpr std::uint8_t CONTROL_FIRST_PACKED = 0x80;
constexpr std::uint8_t CONTROL_FIRST_WITH_PROPERTIES = 0xC0;
constexpr std::uint8_t CONTROL_FIRST_AFTER_RESET = 0xE0;
constexpr std::uint8_t CONTROL_SIZE_BITS = 0x1F;

// A chunk begins with a control byte and its unpacked size less one; a packed chunk goes on with its packed size less
// one and perhaps a byte of properties.
std::optional<lzma2_chunk> read_chunk_header(byte_view data) {
    constexpr std::size_t STORED_HEADER_SIZE = 3;
    constexpr std::size_t PACKED_HEADER_SIZE = 5;
    const std::uint8_t control = data.front();
    if (control <= CONTROL_STORED && data.size() >= STORED_HEADER_SIZE) {
        const std::uint32_t size = load_be16(&data[1]) + 1U;
        return lzma2_chunk{STORED_HEADER_SIZE + size, size, control == CONTROL_STORED_AFTER_RESET};
    }
    if (control >= CONTROL_FIRST_PACKED && data.size() >= PACKED_HEADER_SIZE) {
        const std::size_t header_size = PACKED_HEADER_SIZE + (control >= CONTROL_FIRST_WITH_PROPERTIES ? 1 : 0);
        const auto high_size = static_cast<std::uint32_t>(control & CONTROL_SIZE_BITS) << 16;
        return lzma2_chunk{header_size + load_be16(&data[3]) + 1, high_size + load_be16(&data[1]) + 1,
                           control >= CONTROL_FIRST_AFTER_RESET};
    }
    return std::nullopt;
}

struct block_extent {
    std::uint32_t unpacked_size;
    std::uint32_t longest_history; // less than the unpacked size if the dictionary is reset on the way
};

// liblzma holds every chunk to the sizes in its header, so this is what it will do unless it fails.
// Nothing if the chunks are cut short, malformed, or larger than `room`.
std::optional<block_extent> measure_chunks(byte_view data, std::size_t room) {
    block_extent extent{};
    std::uint32_t history = 0;
    while (!data.empty()) {
        if (data.front() == CONTROL_END)
            return extent;
        const auto chunk = read_chunk_header(data);
        if (!chunk || chunk->packed_size > data.size() || chunk->unpacked_size > room - extent.unpacked_size)
            break;
        history = (chunk->resets_dictionary ? 0 : history) + chunk->unpacked_size;
        extent = {extent.unpacked_size + chunk->unpacked_size, std::max(extent.longest_history, history)};
        data = data.subspan(chunk->packed_size);
    }
    return std::nullopt;
}

// The LZMA2 options of a chain that we accept, else null.
lzma_options_lzma* accepted_options(const lzma_filter* chain) {
    if (chain[0].id == LZMA_FILTER_ARM)
        ++chain;
    if (chain[0].id != LZMA_FILTER_LZMA2 || chain[1].id != LZMA_VLI_UNKNOWN)
        return nullptr;
    auto* const options = static_cast<lzma_options_lzma*>(chain[0].options);
    return options->dict_size <= LARGEST_ANNOUNCED_DICTIONARY ? options : nullptr;
}

lzma_ret decode_chunks(lzma_block& block, byte_view& input, byte_span output) {
    lzma_options_lzma* const options = accepted_options(block.filters);
    if (options == nullptr)
        return LZMA_OPTIONS_ERROR;
    const auto extent = measure_chunks(input, output.size());
    if (!extent)
        return LZMA_DATA_ERROR;

    options->dict_size = extent->longest_history;
    const bool in_place =
        extent->longest_history == extent->unpacked_size && extent->unpacked_size > LARGEST_HEAP_DICTIONARY;
    const lzma_allocator allocator{allocate, release, in_place ? output.data() : nullptr};

    std::uint8_t* const block_end = output.data() + extent->unpacked_size;
    const std::uint32_t overhang = round_up(extent->unpacked_size, HISTORY_GRANULE) - extent->unpacked_size;
    const byte_span borrowed{block_end, in_place ? overhang : 0};
    std::array<std::uint8_t, HISTORY_GRANULE> saved{};
    std::copy(borrowed.begin(), borrowed.end(), saved.begin());

    std::size_t used = 0;
    std::size_t written = 0;
    const lzma_ret result = lzma_block_buffer_decode(&block, &allocator, input.data(), &used, input.size(),
                                                     output.data(), &written, extent->unpacked_size);
    std::copy_n(saved.begin(), borrowed.size(), borrowed.begin());
    input = input.subspan(used);
    return result;
}

} // namespace

constinit const lzma_allocator HEAP_ALLOCATOR{allocate, release, nullptr};

lzma_ret decode_xz_block(byte_view& input, byte_span& output, lzma_check check, xz_block_sizes& sizes) {
    std::array<lzma_filter, LZMA_FILTERS_MAX + 1> filters{};
    lzma_block block{};
    block.check = check;
    block.filters = filters.data();
    block.header_size = lzma_block_header_size_decode(input.front());
    if (block.header_size > input.size())
        return LZMA_BUF_ERROR;
    if (const lzma_ret result = lzma_block_header_decode(&block, &HEAP_ALLOCATOR, input.data()); result != LZMA_OK)
        return result;
    input = input.subspan(block.header_size);

    const lzma_ret result = decode_chunks(block, input, output);
    lzma_filters_free(filters.data(), &HEAP_ALLOCATOR);
    if (result != LZMA_OK)
        return result;
    sizes = {.unpadded = lzma_block_unpadded_size(&block), .unpacked = block.uncompressed_size};
    output = output.subspan(static_cast<std::size_t>(sizes.unpacked));
    return LZMA_OK;
}

} // namespace orvex
