/*
 * Runs the orvex_ memory and string routines beside the host C library's on the same input and
 * expects the same bytes, pointers and lengths. Comparisons are held to more: the host's result
 * goes through sign() first, so ours must be exactly -1, 0 or 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

extern "C" {
void* orvex_memcpy(void*, const void*, std::size_t);
void* orvex_memmove(void*, const void*, std::size_t);
void* orvex_memset(void*, int, std::size_t);
int orvex_memcmp(const void*, const void*, std::size_t);
void* orvex_memchr(const void*, int, std::size_t);
std::size_t orvex_strlen(const char*);
std::size_t orvex_strnlen(const char*, std::size_t);
int orvex_strcmp(const char*, const char*);
int orvex_strncmp(const char*, const char*, std::size_t);
char* orvex_strrchr(const char*, int);
char* orvex_strstr(const char*, const char*);
}

namespace {

// C fixes only the sign of a comparison's result, so a host's 5 becomes 1 - 0 = 1 and its -3
// becomes 0 - 1 = -1.
int sign(int order) {
    return static_cast<int>(order > 0) - static_cast<int>(order < 0);
}

TEST(byte_routines, agree_with_the_hosts_at_every_alignment_length_and_overlap) {
    for (std::size_t to = 0; to < 9; ++to) {
        for (std::size_t from = 0; from < 9; ++from) {
            for (std::size_t size = 0; size < 20; ++size) {
                // Each routine writes at most 8 + 19 = 27 bytes into its own third of the buffer,
                // so only the move can overlap its source. The bytes run from 100 to 195 without a
                // repeat, so a misplaced one shows.
                std::vector<unsigned char> ours(96);
                std::iota(ours.begin(), ours.end(), 100);
                std::vector<unsigned char> hosts = ours;

                EXPECT_EQ(orvex_memmove(&ours[to], &ours[from], size), &ours[to]);
                EXPECT_EQ(orvex_memcpy(&ours[32 + to], &ours[from], size), &ours[32 + to]);
                // Only the low byte of the value may count: 0x1FE has to store 0xFE.
                EXPECT_EQ(orvex_memset(&ours[64 + to], 0x1FE, size), &ours[64 + to]);
                std::memmove(&hosts[to], &hosts[from], size);
                std::memcpy(&hosts[32 + to], &hosts[from], size);
                std::memset(&hosts[64 + to], 0xFE, size);
                ASSERT_EQ(ours, hosts) << to << " " << from << " " << size;
            }
        }
    }
}

TEST(byte_routines, copying_a_block_onto_itself_touches_nothing) {
    static const char read_only[] = "a store here would fault";
    EXPECT_EQ(orvex_memcpy(const_cast<char*>(read_only), read_only, sizeof read_only), read_only);
}

TEST(string_routines, agree_with_the_hosts_on_every_pair_of_texts) {
    // 0xE9 must sort above 0x7F, which fails if bytes are compared as signed.
    const std::vector<const char*> texts{"", "a", "aa", "aab", "ab", "aaab", "b", "ba\xE9", "ba\x7F", "\xE9", "abab"};
    for (const char* left : texts) {
        EXPECT_EQ(orvex_strlen(left), std::strlen(left));
        for (const char* right : texts) {
            SCOPED_TRACE(std::string(left) + " / " + right);
            EXPECT_EQ(orvex_strcmp(left, right), sign(std::strcmp(left, right)));
            EXPECT_EQ(orvex_strstr(left, right), std::strstr(left, right));
            EXPECT_EQ(orvex_strrchr(left, right[0]), std::strrchr(left, right[0]));
            // One past the shorter length takes in its NUL and nothing beyond, so memcmp stays
            // inside both texts.
            for (std::size_t limit = 0; limit <= std::min(std::strlen(left), std::strlen(right)) + 1; ++limit) {
                EXPECT_EQ(orvex_strnlen(left, limit), strnlen(left, limit));
                EXPECT_EQ(orvex_strncmp(left, right, limit), sign(std::strncmp(left, right, limit)));
                EXPECT_EQ(orvex_memcmp(left, right, limit), sign(std::memcmp(left, right, limit)));
                EXPECT_EQ(orvex_memchr(left, right[0], limit), std::memchr(left, right[0], limit));
            }
        }
    }
}

} // namespace
