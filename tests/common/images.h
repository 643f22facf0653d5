// Images for the tests, made by the same scripts as the ones that are shipped.
#pragma once

#include "tests/common/files.h"
#include "tests/common/process.h"

#include <map>

namespace orvex::test {

struct image {
    path file;
    bytes content;
    bytes kernel; // empty when the image was linked around a ready payload
    std::map<std::string, std::uint32_t> symbols;

    std::uint32_t operator[](const std::string& symbol) const { return symbols.at(symbol); }
    std::uint32_t kernel_size() const { return static_cast<std::uint32_t>(kernel.size()); }
};

// Large enough to be its own history, and no multiple of anything.
constexpr std::size_t USUAL_KERNEL_SIZE = 40'003;

// The probe kernel, filled up to `size`.
bytes probe_kernel(std::size_t size = USUAL_KERNEL_SIZE);

image pack_image(const bytes& kernel, std::uint32_t kernel_bss = 0);
image link_image(const bytes& payload);

// The image around probe_kernel().
const image& usual_image();

bytes compress(const bytes& content, const arguments& xz_options = {"--check=crc32", "--arm", "--lzma2"});

} // namespace orvex::test
