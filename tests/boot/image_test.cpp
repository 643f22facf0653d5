// The file as loaders see it, and the command that makes it.

#include "support/address.h"
#include "tests/common/images.h"

#include <gmock/gmock.h>

namespace orvex::test {
namespace {

using testing::HasSubstr;

bytes words(const std::vector<std::uint32_t>& values) {
    bytes all;
    for (const std::uint32_t value : values)
        all = all + le32(value);
    return all;
}

TEST(image_file, leads_a_boot_loader_to_its_sizes_and_describes_itself_to_firmware) {
    const image made = pack_image(probe_kernel(), 0x5AEA8);
    const auto part = [&made](std::size_t offset, std::size_t size) {
        return copy_of(byte_view(made.content).subspan(offset, size));
    };
    const auto file_size = static_cast<std::uint32_t>(made.content.size());
    const std::uint32_t table = made["boot_loader_table"];
    const std::uint32_t size_word = made["payload_size_word"];
    // The data starts at the first 4 KiB boundary behind the size word. The memory it needs goes
    // on past bss_end by 0x1000 bytes of stack and 0x10000 of heap.
    const std::uint32_t data = round_up(size_word + 4, 0x1000);
    const std::uint32_t memory_end = round_up(made["bss_end"] + 0x1000 + 0x10000, 0x200);
    // The header's first word serves two readers. Stored as 4D 5A 25 E2, it begins with the "MZ"
    // that PE loaders want; run as an instruction, it flips bits of r5, and the second copy flips
    // them back.
    const std::uint32_t nop = 0xE1A0'0000;

    // clang-format off
    bytes header = words({
        0xE2255A4D, 0xE2255A4D, nop, nop, nop, nop, nop, nop,
        0xEA0003F6, 0x016F2818, 0, file_size, 0x04030201, 0x45454545, table, 0x40,
        0x4550, 0x000201C2, 0, 0, 0, 0x03060090,
        0x1402010B, data - 0x1000, memory_end - data, 0, made["pe_entry"], 0x1000, data, 0, 0x1000, 0x200,
        0, 3, 0, 0, memory_end, 0x1000, 0, 10, 0, 0, 0, 0, 0, 6});
    header = header + bytes(48) +
        bytes_of(".text") + bytes(3) + words({data - 0x1000, 0x1000, data - 0x1000, 0x1000, 0, 0, 0, 0x60000020}) +
        bytes_of(".data") + bytes(3) + words({memory_end - data, data, file_size - data, data, 0, 0, 0, 0xC0000040}) +
        words({0xE320F000, 0xE320F000});
    // clang-format on
    header.resize(0x1000);
    EXPECT_EQ(part(0, 0x1000), header);
    EXPECT_EQ(file_size % 0x200, 0);
    // The first word is the entry's length in words, itself included; the last zero ends the
    // table.
    EXPECT_EQ(part(table, 28), words({6, 0x5A53'4C4B, size_word, 0x5AEA8, 0x8000, 0x10000, 0}));
    // An xz stream ends in "YZ", and the unpacked size follows directly, so the word need not be
    // aligned.
    EXPECT_EQ(part(size_word - 2, 6), bytes_of("YZ") + le32(made.kernel_size()));

    // CRC32, then the ARM branch converter and LZMA2 with dictionary property 0x1E.
    EXPECT_EQ(part(made["kernel_payload"] + 6, 2), (bytes{0, 1}));
    // The stream header takes 12 bytes and the block header's size byte one, so this starts at the
    // block flags: 0x01 means two filters. Filter 7 has no property byte, 0x21 has one, and 0x1E
    // stands for a dictionary of 128 MiB.
    EXPECT_EQ(part(made["kernel_payload"] + 13, 6), (bytes{0x01, 0x07, 0, 0x21, 1, 0x1E}));
}

TEST(image_file, is_not_built_with_an_absolute_word_or_a_constructor_that_the_startup_code_would_miss) {
    // Links an image with an extra object whose word is an absolute address placed in `section`;
    // returns "linked" or the linker's complaint.
    const auto link_with = [](const std::string& section) {
        const path object = scratch_path("stray.o");
        const std::string source = ".section " + section + "; .word halt_with_message\n";
        run({"arm-none-eabi-as", "-o", object, scratch_file("stray.s", bytes_of(source))});
        process linker({project_path("scripts/link_image.sh"), scratch_file("payload", bytes(8)), "0",
                        scratch_path("image"), scratch_path("elf"), object});
        return linker.wait_for_exit() == 0 ? "linked" : linker.output();
    };
    // The word passes in writable data if it is aligned. The next case puts it in read-only data,
    // and the third shifts it by one byte.
    EXPECT_EQ(link_with(".data.stray, \"awR\"; .balign 4"), "linked");
    EXPECT_THAT(link_with(".rodata.stray, \"aR\"; .balign 4"), HasSubstr("would not apply the relocation"));
    EXPECT_THAT(link_with(".data.stray, \"awR\"; .balign 4; .byte 0"), HasSubstr("would not apply the relocation"));
    EXPECT_THAT(link_with(".init_array"), HasSubstr("a static constructor would never be run"));
}

arguments make_command(const path& checkout, const arguments& environment, const arguments& variables) {
    // Without this, a make that runs the tests would hand its own flags to the make under test.
    return arguments{"env", "-u", "MAKEFLAGS", "-u", "MAKELEVEL"} + environment +
           arguments{"make", "--silent", "-C", checkout, "image"} + variables;
}

void write_script(const path& file, const std::string& commands) {
    write_file(file, bytes_of("#!/bin/bash\n" + commands + "\n"));
    permissions(file, std::filesystem::perms::owner_all);
}

class make_image : public testing::Test {
protected:
    make_image() { write_file(kernel, sample_bytes(5000)); }
    // The ELF file goes into the project's own build folder, not a scratch folder, so it is
    // removed here.
    ~make_image() override { remove(elf); }

    int make(const std::string& kernel_name, const std::string& bss) { return make(kernel_name, bss, out); }

    int make(const std::string& kernel_name, const std::string& bss, const std::string& out_name) {
        process command(make_command(project_path(""), environment,
                                     {"KERNEL=" + kernel_name, "KERNEL_BSS=" + bss, "OUT=" + out_name}));
        const int status = command.wait_for_exit();
        said = command.output();
        return status;
    }

    // From now on `tool` fails if its last argument begins with `prefix`.
    void break_tool(const std::string& tool, const std::string& prefix = "") {
        const path folder = scratch_path("tools");
        // `${!#}` is the script's last argument. Unless it begins with the prefix, the real tool
        // takes over; an empty prefix matches everything, so the tool then always fails.
        write_script(folder / tool, "[[ ${!#} == '" + prefix + "'* ]] || exec /usr/bin/" + tool + " \"$@\"\n" +
                                        "echo '" + tool + ": Broken' >&2; exit 1");
        environment = {"PATH=" + folder.string() + ":" + std::getenv("PATH")};
    }

    std::string first_line() const { return said.substr(0, said.find('\n')); }

    // The spaces, the quote and the `$(odd)` would break a recipe that pasted the name unquoted.
    path kernel = scratch_path("a kernel's $(odd) name");
    // The process id keeps tests that run at the same time from sharing an ELF file, whose name in
    // build follows from OUT. The folder does not exist yet.
    path out = weakly_canonical(scratch_path("new folder")) / (std::to_string(getpid()) + " out.img");
    path elf = project_path("build") / out.filename().replace_extension("elf");
    arguments environment;
    std::string said;
};

TEST_F(make_image, gives_the_same_bytes_for_the_same_inputs_and_picks_up_any_other_kernel) {
    ASSERT_EQ(make(kernel, "0x10"), 0) << said;
    const bytes first = read_file(out);
    EXPECT_TRUE(first == pack_image(sample_bytes(5000), 16).content);
    // 0x10, 016 and 16 are the same size: a leading zero does not mean octal. A relative name
    // counts from the project's folder.
    ASSERT_EQ(make(relative(kernel, project_path("")), "016"), 0) << said;
    EXPECT_TRUE(read_file(out) == first);

    const auto date = last_write_time(kernel);
    write_file(kernel, sample_bytes(5000, 2));
    // With the old date restored, make cannot tell by the time alone that the kernel has changed.
    last_write_time(kernel, date);
    ASSERT_EQ(make(kernel, "16"), 0) << said;
    EXPECT_TRUE(read_file(out) == pack_image(sample_bytes(5000, 2), 16).content);
}

TEST_F(make_image, writes_through_a_link_and_never_replaces_a_device_or_a_pipe) {
    const path target = scratch_file("target", bytes_of("old"));
    create_directories(out.parent_path());
    create_symlink(target, out);
    ASSERT_EQ(make(kernel, "0"), 0) << said;
    EXPECT_GT(file_size(target), 0x1000);

    remove(target);
    run({"mkfifo", target});
    EXPECT_NE(make(kernel, "0"), 0);
    EXPECT_THAT(said, HasSubstr("OUT must name a plain file"));
}

TEST_F(make_image, warns_of_a_kernel_that_only_a_boot_loader_can_start) {
    // The kernel's 5000 bytes and its bss may take 32 MiB less 0x5000. One byte more brings the
    // warning, but the image is still made.
    const std::uint32_t room = 0x200'0000 - 0x5000 - 5000;
    ASSERT_EQ(make(kernel, hex(room)), 0);
    EXPECT_THAT(said, testing::Not(HasSubstr("warning")));
    ASSERT_EQ(make(kernel, hex(room + 1)), 0);
    EXPECT_THAT(said, HasSubstr("only a boot loader can start this image"));
}

TEST_F(make_image, refuses_bad_arguments_in_one_line_and_leaves_the_old_file_alone) {
    // Among the sizes, 0x100000000 needs 33 bits, while 4294967295 fits into 32 but leaves no room
    // for the kernel.
    const struct {
        std::string kernel, bss, complaint;
    } cases[]{
        {"", "0", "name the kernel"},
        {"no-such-file", "0", "'no-such-file' is not a file"},
        {scratch_file("empty", {}), "0", "is empty"},
        {out, "0", "would overwrite the kernel"},
        {kernel, "12k", "not '12k'"},
        {kernel, "-1", "not '-1'"},
        {kernel, "0x", "not '0x'"},
        {kernel, "0x100000000", "not '0x100000000'"},
        {kernel, "4294967295", "do not fit"},
    };
    write_file(out, bytes_of("old"));
    for (const auto& test : cases) {
        EXPECT_NE(make(test.kernel, test.bss), 0);
        EXPECT_THAT(first_line(), HasSubstr(test.complaint));
        EXPECT_EQ(read_file(out), bytes_of("old"));
    }

    // The folder `missing` does not exist, yet the path still names the kernel, so comparing the
    // names as written is not enough.
    EXPECT_NE(make(kernel, "0", kernel.parent_path() / "missing/.." / kernel.filename()), 0);
    EXPECT_THAT(first_line(), HasSubstr("would overwrite the kernel"));
}

TEST_F(make_image, names_an_out_that_cannot_be_written_before_it_compresses) {
    // Any run of xz would now fail with another message, so the expected one proves that OUT was
    // tried first.
    break_tool("xz");
    for (const path& bad : {"/proc" / out.filename(), kernel / out.filename(),
                            out.parent_path() / std::string(256, 'n') / out.filename()}) {
        EXPECT_NE(make(kernel, "0", bad), 0);
        EXPECT_THAT(first_line(), testing::StartsWith("error: OUT '" + bad.string() + "' cannot be written: "));
        EXPECT_FALSE(exists(elf) || exists(out.parent_path()));
    }
}

TEST_F(make_image, changes_neither_the_image_nor_its_elf_when_it_fails_at_the_last_moment) {
    // This breaks the move onto OUT; the ELF file must not be left behind without its image.
    break_tool("mv", out);
    EXPECT_NE(make(kernel, "0"), 0);
    EXPECT_FALSE(exists(elf) || exists(out));

    write_file(out, bytes_of("old image"));
    write_file(elf, bytes_of("old symbols"));
    const path build = canonical(elf).parent_path();
    const struct {
        std::string tool;
        path prefix, named;
    } cases[]{
        {"install", build, canonical(elf)},
        {"install", out.parent_path(), out},
        {"mv", build, canonical(elf)},
        {"mv", out, out},
    };
    // Each round breaks one step for one of the two files; whichever it is, both old files must
    // survive.
    for (const auto& [tool, prefix, named] : cases) {
        break_tool(tool, prefix);
        EXPECT_NE(make(kernel, "0"), 0);
        EXPECT_EQ(first_line(), "error: '" + named.string() + "' cannot be written: Broken");
        EXPECT_TRUE(read_file(out) == bytes_of("old image") && read_file(elf) == bytes_of("old symbols")) << said;
        // One entry, the old image: no temporary file stays behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()), {}), 1);
    }
}

TEST_F(make_image, takes_a_leading_tilde_for_the_home_folder) {
    const path home = out.parent_path();
    write_file(home / "kernel", sample_bytes(5000));
    // No shell expands the tilde here, as it stands inside a make variable. HOME is the folder of
    // `out`, so the image must appear there.
    environment = {"HOME=" + home.string()};
    ASSERT_EQ(make("~/kernel", "0", "~" / out.filename()), 0) << said;
    EXPECT_TRUE(read_file(out) == pack_image(sample_bytes(5000)).content);
}

TEST_F(make_image, several_runs_at_once_succeed_in_a_checkout_that_has_built_nothing) {
    const path checkout = scratch_path("checkout");
    create_directories(checkout / "build");
    for (const char* name :
         {"Makefile", "CMakeLists.txt", "boot", "cmake", "scripts", "support", "tests", "uefi", "uefi_stub"})
        copy(project_path(name), checkout / name, std::filesystem::copy_options::recursive);

    // The tests need no network, so installing and fetching only show whether they were left alone.
    create_directory_symlink(project_path("build/deps"), checkout / "build/deps");
    // mkdir fails if the folder exists, so two runs inside these scripts at once make one of them
    // fail; the sleep widens the overlap.
    for (const char* script : {"scripts/install_packages.sh", "cmake/fetch_package.sh"})
        write_script(checkout / script, "mkdir busy && sleep 0.3 && rmdir busy");

    // The same file name in four folders makes the runs compete for one ELF file in build.
    const auto image_for = [&checkout](unsigned seed) { return checkout / std::to_string(seed) / "same name.img"; };
    std::map<unsigned, process> runs;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const path own_kernel = scratch_file("kernel", sample_bytes(5000, seed));
        // All four start before the first is waited for, so they overlap.
        runs.try_emplace(
            seed, make_command(checkout, {}, {"KERNEL=" + own_kernel.string(), "OUT=" + image_for(seed).string()}));
    }
    for (auto& [seed, each] : runs) {
        ASSERT_EQ(each.wait_for_exit(), 0) << each.output();
        EXPECT_TRUE(read_file(image_for(seed)) == pack_image(sample_bytes(5000, seed)).content);
    }
}

} // namespace
} // namespace orvex::test
