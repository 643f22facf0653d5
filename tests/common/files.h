#pragma once

#include "support/bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvex::test {

using bytes = std::vector<std::uint8_t>;
using std::filesystem::path;

path project_path(const path& relative);

// A name that nothing has yet, in a folder that goes away with this process.
path scratch_path(const std::string& name);

bytes read_file(const path& file);
void write_file(const path& file, byte_view content);
path scratch_file(const std::string& name, byte_view content);

bytes bytes_of(std::string_view text);
bytes with_nul(std::string_view text);
bytes copy_of(byte_view content);
bytes le32(std::uint32_t value);

template <typename T>
std::vector<T> operator+(std::vector<T> left, const std::vector<T>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The same for the same arguments. Part repeats, part noise and part branch instructions, like a kernel.
bytes sample_bytes(std::size_t size, unsigned seed = 1);

std::string hex(std::uint64_t value);

} // namespace orvex::test
