// The frame of an XZ stream: header, blocks, index, footer. liblzma's own stream decoder cannot be used, because it
// would allocate the 128 MiB dictionary that the stream announces.

#include "boot/xz_stream.h"

#include "boot/heap.h"
#include "boot/xz_block.h"

#include <lzma.h>

namespace orvex {
namespace {

// Stands where the next block header's size would.
constexpr std::uint8_t INDEX_INDICATOR = 0;

lzma_ret decode_stream_header(byte_view& input, lzma_stream_flags& header) {
    if (input.size() < LZMA_STREAM_HEADER_SIZE)
        return LZMA_BUF_ERROR;
    if (const lzma_ret result = lzma_stream_header_decode(&header, input.data()); result != LZMA_OK)
        return result;
    input = input.subspan(LZMA_STREAM_HEADER_SIZE);
    return header.check == LZMA_CHECK_NONE || header.check == LZMA_CHECK_CRC32 ? LZMA_OK : LZMA_OPTIONS_ERROR;
}

lzma_ret decode_blocks(byte_view& input, byte_span output, lzma_check check, lzma_index_hash* index) {
    const std::uint32_t heap_after_index = heap_next_free;
    while (!input.empty() && input.front() != INDEX_INDICATOR) {
        xz_block_sizes sizes{};
        if (const lzma_ret result = decode_xz_block(input, output, check, sizes); result != LZMA_OK)
            return result;
        if (const lzma_ret result = lzma_index_hash_append(index, sizes.unpadded, sizes.unpacked); result != LZMA_OK)
            return result;
        // The block has released its memory, but the heap will not reuse it by itself while the index lives.
        heap_next_free = heap_after_index;
    }
    return output.empty() ? LZMA_OK : LZMA_DATA_ERROR;
}

lzma_ret check_index(byte_view& input, lzma_index_hash* index) {
    std::size_t used = 0;
    const lzma_ret result = lzma_index_hash_decode(index, input.data(), &used, input.size());
    input = input.subspan(used);
    if (result == LZMA_STREAM_END)
        return LZMA_OK;
    return result == LZMA_OK ? LZMA_BUF_ERROR : result;
}

lzma_ret check_stream_footer(byte_view input, const lzma_stream_flags& header, const lzma_index_hash* index) {
    if (input.size() < LZMA_STREAM_HEADER_SIZE)
        return LZMA_BUF_ERROR;
    lzma_stream_flags footer;
    // The stream began as XZ, so a wrong magic here is damage rather than another format.
    if (const lzma_ret result = lzma_stream_footer_decode(&footer, input.data()); result != LZMA_OK)
        return result == LZMA_FORMAT_ERROR ? LZMA_DATA_ERROR : result;
    if (footer.backward_size != lzma_index_hash_size(index))
        return LZMA_DATA_ERROR;
    return lzma_stream_flags_compare(&header, &footer);
}

lzma_ret decode_stream(byte_view input, byte_span output, lzma_index_hash* index) {
    lzma_stream_flags header;
    if (const lzma_ret result = decode_stream_header(input, header); result != LZMA_OK)
        return result;
    if (const lzma_ret result = decode_blocks(input, output, header.check, index); result != LZMA_OK)
        return result;
    if (const lzma_ret result = check_index(input, index); result != LZMA_OK)
        return result;
    return check_stream_footer(input, header, index);
}

const char* message_for(lzma_ret result) {
    switch (result) {
    case LZMA_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case LZMA_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case LZMA_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case LZMA_DATA_ERROR:
    case LZMA_BUF_ERROR:
        return "XZ-compressed data is corrupt";
    default:
        return "Bug in the XZ decompressor";
    }
}

} // namespace

std::int32_t decompress_xz_buffer(byte_view input, byte_span output, error_routine report_error) {
    lzma_index_hash* const index = lzma_index_hash_init(nullptr, &HEAP_ALLOCATOR);
    const lzma_ret result = index != nullptr ? decode_stream(input, output, index) : LZMA_MEM_ERROR;
    lzma_index_hash_end(index, &HEAP_ALLOCATOR);
    if (result == LZMA_OK)
        return 0;
    report_error(message_for(result));
    return -1;
}

} // namespace orvex
