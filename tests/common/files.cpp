/*
 * Gives the tests their bytes and files: conversions from text and words, reading and writing that
 * throws on failure, and repeatable sample content. Scratch files share one temporary folder,
 * which comes into being with the first scratch_path call and is removed when the process exits
 * normally.
 */
#include "tests/common/files.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace orvex::test {
namespace {

struct scratch_folder {
    path location;

    scratch_folder() {
        std::string name = std::filesystem::temp_directory_path() / "orvex-XXXXXX";
        // mkdtemp replaces the six X in place, so `name` is the real folder just after this call.
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("cannot make " + name);
        location = name;
    }

    ~scratch_folder() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        remove_all(location, ignored);
    }
};

} // namespace

path project_path(const path& relative) {
    return PROJECT_ROOT / relative;
}

path scratch_path(const std::string& name) {
    static const scratch_folder folder;
    static unsigned count = 0;
    // The running number keeps equal names apart: asking for "image" twice can give "1-image" and
    // "2-image".
    return folder.location / (std::to_string(++count) + "-" + name);
}

bytes read_file(const path& file) {
    bytes content(file_size(file));
    std::ifstream stream(file, std::ios::binary);
    // A file that has become shorter since its size was taken makes the read fail. An empty file
    // is fine and gives no bytes.
    if (!stream.read(reinterpret_cast<char*>(content.data()), std::ssize(content)))
        throw std::runtime_error("cannot read " + file.string());
    return content;
}

void write_file(const path& file, byte_view content) {
    create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary);
    if (!stream.write(reinterpret_cast<const char*>(content.data()), std::ssize(content)))
        throw std::runtime_error("cannot write " + file.string());
}

path scratch_file(const std::string& name, byte_view content) {
    path file = scratch_path(name);
    write_file(file, content);
    return file;
}

bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

bytes with_nul(std::string_view text) {
    return bytes_of(text) + bytes(1);
}

bytes copy_of(byte_view content) {
    return {content.begin(), content.end()};
}

bytes le32(std::uint32_t value) {
    bytes word;
    for (int shift = 0; shift < 32; shift += 8)
        word.push_back(static_cast<std::uint8_t>(value >> shift));
    return word;
}

bytes sample_bytes(std::size_t size, unsigned seed) {
    std::minstd_rand random(seed);
    bytes sample;
    while (sample.size() < size) {
        // Copies 128 bytes from earlier on. As `from` stays below the size less 128, the source
        // lies wholly within what exists.
        if (sample.size() > 256 && random() % 4 == 0) {
            const std::size_t from = random() % (sample.size() - 128);
            for (std::size_t i = 0; i < 128; ++i)
                sample.push_back(sample[from + i]);
        }
        const auto word = static_cast<std::uint32_t>(random());
        // About a third of the words become an ARM branch with link, 0xEB on top of 24 random
        // bits.
        sample = std::move(sample) + le32(word % 3 == 0 ? 0xEB00'0000 | word >> 8 : word);
    }
    // The last step may overshoot. The random sequence does not depend on `size`, so a shorter
    // sample is the beginning of a longer one with the same seed.
    sample.resize(size);
    return sample;
}

std::string hex(std::uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

} // namespace orvex::test
