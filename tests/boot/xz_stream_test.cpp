/*
 * Runs decompress_xz_buffer on the host with streams from the xz program, from liblzma's own
 * suite, and put together by hand. The tests go through decode, which sets up a heap, calls the
 * decoder and checks what has to hold whatever the input: result and message agree, nothing is
 * written past the end, and no block stays allocated. A test then compares the returned message,
 * and after a success the member `output`. Hand-made streams come from small builders that follow
 * the layout of the format: block header, chunks, index, footer.
 */
#include "boot/xz_stream.h"

#include "support/address.h"
#include "tests/boot/heap_fixture.h"
#include "tests/boot/xz_messages.h"
#include "tests/common/images.h"

#include <lzma.h>

#include <set>

namespace orvex::test {
namespace {

class xz_wrapper : public heap_fixture {
protected:
    // Returns the error message, or "" with the result in `output`. Whatever happens, the bytes past the output's end
    // must be as they were, and the heap empty again.
    std::string decode(const bytes& input, std::size_t size, std::uint32_t heap_size = 0x10000) {
        // Static because the callback is a lambda without captures, which can reach no local
        // variable. It outlives the call, so it is cleared first; otherwise a success would return
        // the message of the decode before.
        static std::string message;
        message.clear();
        reset_heap(heap_size);
        const bytes past_the_end(15, 0xA5);
        // The result area is filled with the same pattern as the guard behind it, so a byte that
        // the decoder leaves out shows up when a test compares the content.
        output = bytes(size, 0xA5) + past_the_end;
        const std::int32_t result =
            decompress_xz_buffer(input, {output.data(), size}, [](const char* text) { message = text; });
        EXPECT_EQ(result, message.empty() ? 0 : -1);
        EXPECT_EQ(copy_of(byte_view(output).subspan(size)), past_the_end);
        EXPECT_EQ(heap_live_blocks, 0);
        // Drops the guard bytes, so that `output` can be compared with the expected content as a
        // whole.
        output.resize(size);
        return message;
    }

    bytes output;
};

// The checksum covers just the content passed in and follows it in little-endian order, as the
// format wants it for stream flags, block header and index.
bytes with_crc32(const bytes& content) {
    return content + le32(lzma_crc32(content.data(), content.size(), 0));
}

bytes padded(bytes content) {
    content.resize(round_up(content.size(), 4));
    return content;
}

// The variable-length integer of the format: seven bits per byte, lowest first, with the top bit
// set while more follow. 300 is 0x12C, so it gives 0x2C | 0x80 = 0xAC and then vli(2) = 0x02.
bytes vli(std::size_t value) {
    const auto low = static_cast<std::uint8_t>(value & 0x7F);
    return value < 0x80 ? bytes{low} : bytes{static_cast<std::uint8_t>(low | 0x80)} + vli(value >> 7);
}

// One block of LZMA2 that resets its dictionary before each piece, which xz itself never writes. It has no check, so
// nothing but the wrapper's own care stands between it and a wrong kernel.
bytes stream_with_resets(const std::vector<bytes>& pieces, std::uint8_t dictionary_property = 0x1E) {
    // The leading 2 states the header's length as (2 + 1) * 4 = 12 bytes: these eight and the CRC.
    // The zero flags mean one filter and no stated sizes, and the three last zeros are padding.
    bytes block = with_crc32({2, 0, LZMA_FILTER_LZMA2, 1, dictionary_property, 0, 0, 0});
    std::size_t unpacked = 0;
    for (const bytes& piece : pieces) {
        block = block + compress(piece, {"--format=raw", "--suffix=.xz", "--lzma2"});
        // A raw LZMA2 stream ends with a zero byte. It has to go from each piece, or the decoder
        // would take the block as finished after the first; one is put back behind the last piece.
        block.pop_back();
        unpacked += piece.size();
    }
    block.push_back(0);
    // The index records the block's length without its padding, so this has to use `block` before
    // padded() is applied. The leading 0 marks an index and the 1 is its number of records.
    const bytes index = with_crc32(padded(bytes{0, 1} + vli(block.size()) + vli(unpacked)));
    // The footer states the index length in words, less one: if both sizes take three bytes, the
    // index is 2 + 6 + 4 = 12 bytes and the field is 2. Unlike elsewhere, the checksum stands
    // before what it covers, so with_crc32 does not fit.
    const bytes footer = le32(static_cast<std::uint32_t>(index.size() / 4 - 1)) + bytes{0, 0};
    return bytes{0xFD, '7', 'z', 'X', 'Z', 0} + with_crc32({0, 0}) + padded(block) + index +
           le32(lzma_crc32(footer.data(), footer.size(), 0)) + footer + bytes_of("YZ");
}

// What the size word of an image around this file would say: all that a lenient decoder gets out of it.
bytes claimed_content(const path& file) {
    const path content = scratch_path("content");
    // Uses process and not run(), which would throw: xz fails on the bad files, and what it wrote
    // until then is still wanted. The shell gets the paths as arguments, so they need no quoting.
    process xz({"sh", "-c", R"(xz --decompress --single-stream --ignore-check <"$0" >"$1")", file, content});
    xz.wait_for_exit();
    return read_file(content);
}

TEST_F(xz_wrapper, accepts_no_bad_file_of_liblzmas_suite_and_every_good_one_within_our_settings) {
    // Bad to xz as a whole, but what is wrong lies behind the first stream. The decoder is
    // expected to stop there and succeed.
    const std::set<std::string> junk_after_first_stream{"bad-0cat-alone", "bad-0cat-header_magic", "bad-0catpad-empty",
                                                        "bad-0pad-empty"};
    const std::set<std::string> other_check_or_filter{
        "bad-1-check-crc64",  "bad-1-check-sha256",  "bad-1-lzma2-7",           "bad-1-lzma2-8",
        "good-1-lzma2-4",     "good-1-3delta-lzma2", "good-1-arm64-lzma2-1",    "good-1-arm64-lzma2-2",
        "good-1-check-crc64", "good-1-check-sha256", "good-1-delta-lzma2.tiff", "good-1-empty-bcj-lzma2",
        "good-1-sparc-lzma2", "good-1-x86-lzma2"};
    int files = 0;
    for (const path& file : std::filesystem::directory_iterator(project_path("build/deps/liblzma/tests/files"))) {
        if (file.extension() != ".xz")
            continue;
        ++files;
        const std::string name = file.stem();
        SCOPED_TRACE(name);
        const bytes content = claimed_content(file);
        const std::string message = decode(read_file(file), content.size());

        // Has to come before the test for "good", since the set holds names with that prefix that
        // must be refused.
        if (name.starts_with("unsupported") || other_check_or_filter.contains(name)) {
            EXPECT_EQ(message, UNSUPPORTED);
        } else if (name.starts_with("good") || junk_after_first_stream.contains(name)) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(output, content);
        } else if (name == "bad-0-header_magic") {
            EXPECT_EQ(message, WRONG_MAGIC);
        } else {
            EXPECT_EQ(message, CORRUPT);
        }
    }
    // Without a minimum, a folder with no test files in it would let the loop pass without having
    // checked anything.
    EXPECT_GE(files, 70);
}

TEST_F(xz_wrapper, decodes_any_size_even_one_that_equals_an_allocation_of_the_decoder) {
    std::vector<std::size_t> sizes{1, 3, 4095, 4097, 30'720, 30'721, 30'736, 65'537, 2'500'002};
    // Nine sizes in steps of 16, which try a range of possible allocation sizes instead of relying
    // on one exact number.
    for (std::size_t size = 28'272; size <= 28'400; size += 16)
        sizes.push_back(size);
    for (const std::size_t size : sizes) {
        const bytes content = sample_bytes(size);
        // Four zero bytes follow the stream here, and the decoder has to cope with input that goes
        // on behind the footer.
        ASSERT_EQ(decode(compress(content) + le32(0), size), "") << size;
        EXPECT_TRUE(output == content) << size;
    }
}

TEST_F(xz_wrapper, decodes_several_blocks_and_a_dictionary_smaller_than_the_kernel) {
    const bytes content = sample_bytes(100'001);
    // The 0 in the block list stands for the rest, so the first stream has blocks of 33,333, 100
    // and 66,568 bytes. The second one can refer back no further than 4 KiB, and carries no check.
    for (const arguments& options : {arguments{"--check=crc32", "--block-list=33333,100,0", "--arm", "--lzma2"},
                                     arguments{"--check=none", "--lzma2=dict=4KiB"}}) {
        ASSERT_EQ(decode(compress(content, options), content.size()), "");
        EXPECT_TRUE(output == content);
    }
}

TEST_F(xz_wrapper, a_dictionary_reset_in_mid_block_gives_the_right_bytes_or_none) {
    const bytes first = sample_bytes(30'000, 1);
    const bytes second = sample_bytes(20'001, 2);
    ASSERT_EQ(decode(stream_with_resets({first, second}), 50'001), "");
    EXPECT_TRUE(output == first + second);

    ASSERT_EQ(decode(stream_with_resets({first + first + second}), 80'001), "");
    // The line before shows that these 80,001 bytes decode when they form one piece. With a reset
    // after 60,000 of them, the default heap of 64 KiB does not suffice, and that has to be
    // reported instead of giving wrong bytes.
    EXPECT_EQ(decode(stream_with_resets({first + first, second}), 80'001), OUT_OF_MEMORY);
}

TEST_F(xz_wrapper, refuses_a_dictionary_property_above_39_and_other_filter_chains) {
    const bytes content = sample_bytes(100);
    // Property 39 states a dictionary of 3 GiB. It has to pass with a heap of 64 KiB, so the
    // decoder may not allocate what the header states.
    EXPECT_EQ(decode(stream_with_resets({content}, 39), 100), "");
    EXPECT_EQ(decode(stream_with_resets({content}, 40), 100), UNSUPPORTED);
    EXPECT_EQ(decode(compress(content, {"--check=crc32", "--arm", "--arm", "--lzma2"}), 100), UNSUPPORTED);
}

TEST_F(xz_wrapper, a_stream_of_another_length_than_the_size_word_is_corrupt) {
    const bytes stream = compress(sample_bytes(40'002));
    // The size is an exact length and not a capacity: the stream holds 40,002 bytes, and a buffer
    // with one byte to spare is refused like one that is too short.
    for (const std::size_t size : {0U, 39'999U, 40'001U, 40'003U})
        EXPECT_EQ(decode(stream, size), CORRUPT) << size;
}

TEST_F(xz_wrapper, no_cut_and_no_flipped_byte_gets_past_it) {
    // Whole words of the long run read as ARM branches with link, so the ARM filter that
    // compress() asks for by default has work throughout it.
    const bytes content = sample_bytes(600) + bytes(33'001, 0xEB);
    const bytes stream = compress(content);
    ASSERT_EQ(decode(stream, content.size()), "");
    for (std::size_t place = 0; place < stream.size(); ++place) {
        // The cuts start at 0, so even empty input, or input that ends within the magic bytes,
        // counts as corrupt and not as another format.
        EXPECT_EQ(decode(copy_of(byte_view(stream).first(place)), content.size()), CORRUPT) << "cut at " << place;
        bytes damaged = stream;
        damaged[place] ^= 0x10;
        // The magic takes the first six bytes; damage from the seventh on has to be found by a
        // checksum or by the decoder itself.
        EXPECT_EQ(decode(damaged, content.size()), place < 6 ? WRONG_MAGIC : CORRUPT) << "flip at " << place;
    }
}

TEST_F(xz_wrapper, reports_a_heap_that_is_too_small_wherever_it_runs_out) {
    const bytes stream = compress(sample_bytes(40'000));
    // The growing sizes let the decoder get further before an allocation fails. As decode()
    // expects no live blocks afterwards, this also checks that earlier allocations are released on
    // the way out.
    for (const std::uint32_t heap_size : {8U, 400U, 600U, 1000U, 6000U, 30'000U})
        EXPECT_EQ(decode(stream, 40'000, heap_size), OUT_OF_MEMORY) << heap_size;
}

} // namespace
} // namespace orvex::test
