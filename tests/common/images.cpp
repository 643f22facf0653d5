/*
 * Builds images by running the project's scripts on scratch files, then reads back the image and
 * the symbols of the ELF file made beside it. A failing script or tool throws through run().
 */
#include "tests/common/images.h"

#include <sstream>

namespace orvex::test {
namespace {

image make_image(const char* script, const bytes& input, std::uint32_t kernel_bss) {
    image made;
    made.file = scratch_path("image");
    const path elf = scratch_path("image.elf");
    run({project_path("scripts") / script, scratch_file("input", input), std::to_string(kernel_bss), made.file, elf});
    made.content = read_file(made.file);

    std::istringstream listing(run({"arm-none-eabi-nm", "--defined-only", elf}));
    std::uint32_t address = 0;
    std::string kind;
    std::string name;
    // A listing line holds address, kind and name: "00000120 T start" sets symbols["start"] to
    // 0x120. The loop ends with the text.
    while (listing >> std::hex >> address >> kind >> name)
        made.symbols[name] = address;
    return made;
}

} // namespace

// `size` must be no less than the probe's own, since the difference is unsigned.
bytes probe_kernel(std::size_t size) {
    const bytes probe = read_file(project_path("build/arm/probe.bin"));
    return probe + sample_bytes(size - probe.size());
}

image pack_image(const bytes& kernel, std::uint32_t kernel_bss) {
    image made = make_image("pack_image.sh", kernel, kernel_bss);
    made.kernel = kernel;
    return made;
}

image link_image(const bytes& payload) {
    return make_image("link_image.sh", payload, 0);
}

const image& usual_image() {
    // Built on first use and then shared by the whole process, as building runs several programs.
    static const image made = pack_image(probe_kernel());
    return made;
}

bytes compress(const bytes& content, const arguments& xz_options) {
    const path file = scratch_file("content", content);
    run(arguments{"xz", "--threads=1", file} + xz_options);
    // xz puts its result beside the input, under the same name with ".xz" added.
    return read_file(file.string() + ".xz");
}

} // namespace orvex::test
