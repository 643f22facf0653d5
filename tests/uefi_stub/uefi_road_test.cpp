// The shipped file, started by real firmware under QEMU. What the kernel was handed is read from the machine's RAM by
// bare offsets and written-out GUIDs, so that nothing here agrees with the stub merely by sharing its headers.

#include "support/address.h"
#include "tests/common/trees.h"
#include "tests/emulator/qemu.h"
#include "tests/probe/bare_firmware.h"

#include <gmock/gmock.h>
#include <libfdt.h>

#include <set>
#include <thread>

namespace orvex::test {
namespace {

using testing::HasSubstr;

// These are keys of `handover::tables`. `read_tables` prints each GUID in lower case in this form,
// so a capital letter here would make `at` throw.
const std::string MEMORY_MAP = "800f683f-d08b-423a-a293-965c3c6fe2b4";
const std::string CPU_STATE = "ef79e4aa-3c3d-4989-b902-07a943e550d2";
const std::string MEMRESERVE = "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2";
const std::string INITRD = "5568e427-68fc-4f3d-ac74-ca555231cc68";
const std::string DISPLAY = "e03fc20a-85dc-406e-b90e-4ab502371d95";
const std::string SEED = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b";
const std::string EVENT_LOG = "b7799cb0-eca2-4943-9667-1fae07b747fa";
const std::string FINAL_EVENTS = "1e2ed096-30e2-4254-bd89-863bbef82325";

// Read from RAM as raw bytes, so the order and widths are those of a firmware memory descriptor: a
// 32-bit type, four bytes of padding, then four 64-bit fields at 8, 16, 24 and 32.
struct region {
    std::uint32_t type;
    std::uint64_t physical, virtual_start, pages, attribute;

    // Bit 63 marks memory that the firmware still needs after the exit of its boot services.
    bool is_runtime() const { return attribute >> 63 != 0; }
};

// Waits for the kernel, and checks what holds for every boot on this road.
class handover {
public:
    // `report` is declared first and waits for the kernel; the address and the tree are then read
    // by what it says. `m_machine` is declared last and is not yet bound while those are set, so
    // the initialisers must use the parameter.
    handover(qemu& machine, std::uint32_t mode, bool mmu_was_on)
        : report(machine.wait_for_kernel()), kernel(report.number("address")),
          tree(machine.read(report.number("r2"), report.number("device tree size"))), m_machine(machine) {
        EXPECT_EQ(kernel % 0x20'0000, 0x8000);
        EXPECT_TRUE(machine.read(kernel, usual_image().kernel.size()) == usual_image().kernel);
        EXPECT_EQ(report.number("r0"), 0);
        EXPECT_EQ(report.number("r1"), 0xFFFF'FFFF);
        // The mask covers the five mode bits and the Thumb bit, so the kernel must be entered in
        // ARM state.
        EXPECT_EQ(report.number("cpsr") & 0x3F, mode);
        // Bit 0 is the MMU and bit 2 the data cache; both must be off.
        EXPECT_EQ(report.number("control register") & 0x5, 0);
        EXPECT_EQ(fdt_check_full(tree.data(), tree.size()), 0);
        // Reservations in a supplied tree must not survive, and some tests pass in one at 0x1000.
        EXPECT_EQ(fdt_num_mem_rsv(tree.data()), 0);

        // The tables come first, since the memory map is looked up among them.
        read_tables();
        read_memory_map();
        EXPECT_EQ(machine.read(tables.at(MEMRESERVE), 16), bytes(16));
        // Offsets 0 and 8 hold the status register saved at two moments. Offset 4 holds the
        // control register, whose bit 0 tells whether the MMU was on.
        for (const std::uint32_t moment : {0U, 8U})
            EXPECT_EQ(word(tables.at(CPU_STATE) + moment) & 0x1F, mode);
        EXPECT_EQ(word(tables.at(CPU_STATE) + 4) & 1, mmu_was_on ? 1 : 0);
        if (mode == SVC) {
            // Bits 6 to 8 mask FIQ, IRQ and asynchronous aborts; the kernel must see them as they
            // stood at the second moment.
            EXPECT_EQ(report.number("cpsr") & 0x1C0, word(tables.at(CPU_STATE) + 8) & 0x1C0);
        }
    }

    std::uint32_t word(std::uint32_t address) const { return m_machine.read<std::uint32_t>(address); }

    bytes ram_disk() const { return m_machine.read(word(tables.at(INITRD)), word(tables.at(INITRD) + 4)); }

    // The first word is the length of the log, whose bytes start 9 bytes into the table.
    bytes event_log() const { return m_machine.read(tables.at(EVENT_LOG) + 9, word(tables.at(EVENT_LOG))); }

    // Type 2 is loader data. The whole range must lie in a single descriptor, so one that spans
    // two neighbouring entries gives false.
    bool is_loader_data(std::uint64_t start, std::uint64_t size) const {
        return std::any_of(map.begin(), map.end(), [&](const region& each) {
            return each.type == 2 && each.physical <= start && start + size <= each.physical + each.pages * 0x1000;
        });
    }

    // Works out the expected virtual addresses in map order from 0x2000'0000. A region starts at
    // the next 64 KiB step, or 2 MiB step if it is large and aligned, plus its physical offset
    // within 64 KiB. Five pages at physical 0x4801'3000 go to 0x2000'3000 and end at 0x2000'8000;
    // a small region at 0x4802'0000 then goes to 0x2001'0000.
    void expect_runtime_regions(bool are_mapped) const {
        std::uint64_t next_free = 0x2000'0000;
        int count = 0;
        for (const region& each : map) {
            if (!each.is_runtime())
                continue;
            ++count;
            const bool is_large = each.physical % 0x20'0000 == 0 && each.pages >= 0x200;
            const std::uint64_t mapped =
                round_up(next_free, is_large ? 0x20'0000 : 0x1'0000) + each.physical % 0x1'0000;
            EXPECT_EQ(each.virtual_start, are_mapped ? mapped : each.physical);
            next_free = mapped + each.pages * 0x1000;
        }
        EXPECT_GT(count, 0);
    }

    kernel_report report;
    std::uint32_t kernel;
    bytes tree;
    std::map<std::string, std::uint32_t> tables;
    std::vector<region> map;

private:
    // Device tree numbers are big-endian. An 8-byte property must have a zero upper half, and its
    // lower four bytes are returned as the 32-bit value.
    std::uint32_t chosen(const char* name, std::size_t size) const {
        const bytes value = property_of(tree.data(), "/chosen", name).value();
        EXPECT_EQ(value.size(), size) << name;
        EXPECT_TRUE(size == 4 || load_be32(value.data()) == 0) << name;
        return load_be32(&value.at(size - 4));
    }

    void read_tables() {
        const std::uint32_t system_table = chosen("orvex,uefi-system-table", 8);
        EXPECT_EQ(m_machine.read(system_table, 8), bytes_of("IBI SYST"));
        // After SetVirtualAddressMap the firmware's pointers are virtual.
        const std::uint32_t entries = report.number("configuration tables");
        // In the 32-bit system table the number of entries is at offset 64. An entry is 20 bytes,
        // a 16-byte GUID and a 32-bit pointer.
        for (std::uint32_t i = 0; i < word(system_table + 64); ++i) {
            const bytes entry = m_machine.read(entries + 20 * i, 20);
            std::array<char, 37> guid{};
            // The first three GUID fields are little-endian in memory. The last eight bytes are
            // printed in memory order, hence the big-endian loads.
            std::snprintf(guid.data(), guid.size(), "%08x-%04x-%04x-%04x-%04x%08x", load_le32(&entry[0]),
                          load_le16(&entry[4]), load_le16(&entry[6]), load_be16(&entry[8]), load_be16(&entry[10]),
                          load_be32(&entry[12]));
            tables[guid.data()] = load_le32(&entry[16]);
        }
    }

    void read_memory_map() {
        // A 24-byte header precedes the descriptors. It starts with the used size, the descriptor
        // size and the version, and at 16 has the limit that the used size must not pass.
        const std::uint32_t record = tables.at(MEMORY_MAP);
        EXPECT_EQ(chosen("orvex,uefi-mmap-start", 8), record + 24);
        EXPECT_EQ(chosen("orvex,uefi-mmap-size", 4), word(record));
        EXPECT_EQ(chosen("orvex,uefi-mmap-desc-size", 4), word(record + 4));
        EXPECT_EQ(chosen("orvex,uefi-mmap-desc-ver", 4), word(record + 8));
        EXPECT_LE(word(record), word(record + 16));
        // Steps by the recorded size because firmware descriptors may be longer than `region`.
        for (std::uint32_t offset = 0; offset < word(record); offset += word(record + 4))
            map.push_back(m_machine.read<region>(record + 24 + offset));
    }

    // The machine must outlive this object, as `word` and the other readers go to its RAM later.
    qemu& m_machine;
};

// A TPM 2.0 for one boot.
class software_tpm {
public:
    software_tpm() {
        create_directories(m_folder);
        m_process.emplace(arguments{"swtpm", "socket", "--tpm2", "--tpmstate", "dir=" + m_folder.string(), "--ctrl",
                                    "type=unixio,path=" + m_socket.string()});
        // QEMU connects to this socket, so it must exist before a machine starts; the wait lasts
        // up to 30 seconds.
        for (int tries = 0; tries < 3000 && !exists(m_socket); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }

    arguments device() const {
        return {"-chardev", "socket,id=tpm_socket,path=" + m_socket.string(),
                "-tpmdev",  "emulator,id=tpm,chardev=tpm_socket",
                "-device",  "tpm-tis-device,tpmdev=tpm"};
    }

private:
    path m_folder = scratch_path("tpm");
    path m_socket = m_folder / "socket";
    std::optional<process> m_process;
};

// As it stands in an event: the algorithm's number, then the digest.
bytes sha256_entry(const bytes& data) {
    const std::string digits = run({"sha256sum", scratch_file("data", data)});
    bytes entry{0x0B, 0};
    for (std::size_t i = 0; i < 64; i += 2)
        entry.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return entry;
}

// Expects `events` to end with our event for `data`, which is the only tagged event in PCR 9.
void expect_last_event(const bytes& events, const bytes& data, std::uint32_t id, const std::string& text) {
    // Both sizes count the NUL: for `Orvex initrd` the text takes 13 bytes and the event 21, with
    // 8 more for the id and the inner size.
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    const bytes end = le32(size + 8) + le32(id) + le32(size) + with_nul(text);
    ASSERT_GT(events.size(), end.size());
    EXPECT_EQ(copy_of(byte_view(events).last(end.size())), end);

    const bytes start = le32(9) + le32(6);
    const bytes digest = sha256_entry(data);
    // Takes the last place where PCR 9 and the tagged event type stand together, and the digest
    // must come after it. If there is none, `event` is the end, the second search finds nothing
    // and the check fails.
    const auto event = std::find_end(events.begin(), events.end(), start.begin(), start.end());
    EXPECT_NE(std::search(event, events.end(), digest.begin(), digest.end()), events.end());
}

// Firmware passes the options as UTF-16 with a NUL.
void expect_log_to_end_with_load_options(const handover& kernel) {
    bytes options;
    // Adding a zero byte to each character is right only for ASCII, which is all that these
    // command lines use.
    for (const char character : kernel.report.text("command line") + '\0')
        options = options + bytes{static_cast<std::uint8_t>(character), 0};
    expect_last_event(kernel.event_log(), options, 0x8F3B'22ED, "LOADED_IMAGE::LoadOptions");
}

class edk2 : public testing::Test {
protected:
    void start(const std::string& command_line, const arguments& devices = {}) {
        machine.start_edk2(devices + arguments{"-kernel", usual_image().file, "-append", command_line});
    }

    // The firmware finds nothing to boot, falls back on its shell, and that runs `script`.
    void start_from_shell(const std::string& script, std::map<std::string, bytes> files) {
        files["orvex.efi"] = usual_image().content;
        files["startup.nsh"] = bytes_of("fs0:\n" + script + "\n");
        machine.start_edk2(fat_volume(files));
        machine.console().wait_for("any other key to continue");
        machine.console().type(" ");
    }

    qemu machine{virt_board(false, 0x4000'0000)};
};

TEST_F(edk2, starts_the_kernel_with_its_tree_its_memory_map_and_virtual_runtime_addresses) {
    start("root=\"a b\" x");
    const handover kernel(machine, SVC, true);
    EXPECT_EQ(kernel.report.text("command line"), "root=\"a b\" x");
    EXPECT_TRUE(kernel.is_loader_data(kernel.kernel - 0x5000, 0x200'0000));
    EXPECT_TRUE(kernel.is_loader_data(kernel.report.number("r2"), 0x20'0000));
    EXPECT_TRUE(kernel.is_loader_data(kernel.tables.at(CPU_STATE), 16));
    EXPECT_TRUE(kernel.is_loader_data(kernel.tables.at(MEMRESERVE), 16));
    kernel.expect_runtime_regions(true);
}

TEST_F(edk2, leaves_the_runtime_regions_where_they_are_with_novamap) {
    start("efi=novamap");
    handover(machine, SVC, true).expect_runtime_regions(false);
}

TEST_F(edk2, carries_on_after_a_missing_or_cut_dtb_file_and_then_uses_a_good_one) {
    const bytes tree = compile_tree("model = \"from a file\";", "/memreserve/ 0x1000 0x1000;");
    // A failed start returns to the shell, which goes on to the next line, so one machine covers
    // all three.
    start_from_shell("orvex.efi dtb=missing.dtb\n"
                     "orvex.efi dtb=cut.dtb\n"
                     "orvex.efi dtb=/boards/good.dtb",
                     {{"cut.dtb", bytes(tree.begin(), tree.end() - 1)}, {"boards/good.dtb", tree}});
    machine.console().wait_for("EFI stub: ERROR: Failed to open file: missing.dtb\n"
                               "EFI stub: ERROR: Failed to load device tree!\n"
                               "EFI stub: ERROR: Failed to update FDT and exit boot services\n");
    machine.console().wait_for("EFI stub: ERROR: Truncated device tree! foo!\n"
                               "EFI stub: ERROR: Unable to construct new device tree.\n"
                               "EFI stub: ERROR: Failed to update FDT and exit boot services\n");
    const handover kernel(machine, SVC, true);
    EXPECT_EQ(property_of(kernel.tree.data(), "/", "model"), with_nul("from a file"));
}

// Without `disable_early_pci_dma` the bridge with this device behind it is expected to be
// mastering, which gives the cleared bit in the test with the option its meaning.
const arguments BRIDGE_WITH_DEVICE{"-device", "pci-bridge,id=bridge,chassis_nr=1", "-device",
                                   "virtio-rng-pci,bus=bridge,addr=1"};

TEST_F(edk2, hands_over_the_ram_disk_the_framebuffer_a_seed_and_the_event_log_and_stops_pci_dma) {
    // An odd size, so that a length rounded to whole pages would be noticed.
    const bytes ram_disk = sample_bytes(100'001);
    const software_tpm tpm;
    start("video=efifb:1024x768 efi=disable_early_pci_dma",
          tpm.device() + BRIDGE_WITH_DEVICE +
              arguments{"-device", "ramfb", "-initrd", scratch_file("initrd", ram_disk)});
    const handover kernel(machine, SVC, true);
    EXPECT_THAT(machine.console().output(), testing::Not(testing::ContainsRegex("EFI stub: (ERROR|WARNING)")));

    const std::uint32_t base = kernel.word(kernel.tables.at(INITRD));
    EXPECT_TRUE(kernel.ram_disk() == ram_disk);
    EXPECT_TRUE(kernel.is_loader_data(base, ram_disk.size()));
    // The ram disk must end within 512 MiB of the kernel's address rounded down to 4 MiB.
    EXPECT_LE(base + ram_disk.size(), round_down(kernel.kernel, 0x40'0000) + 0x2000'0000);

    const bytes display = machine.read(kernel.tables.at(DISPLAY), 64);
    // The width is at 18, the height at 20, the base at 24 and the size at 28; with four bytes per
    // pixel 1024 x 768 comes to 3'145'728.
    EXPECT_EQ(load_le16(&display[18]), 1024);
    EXPECT_EQ(load_le16(&display[20]), 768);
    EXPECT_EQ(load_le32(&display[28]), 1024 * 768 * 4);
    EXPECT_GE(load_le32(&display[24]), VIRT_RAM_BASE);

    EXPECT_EQ(kernel.word(kernel.tables.at(SEED)), 32);
    const bytes seed = machine.read(kernel.tables.at(SEED) + 4, 32);
    // Zeros or a repeated fill byte give a single distinct value, while 32 random bytes almost
    // surely give far more than 8.
    EXPECT_GT(std::set(seed.begin(), seed.end()).size(), 8);

    expect_log_to_end_with_load_options(kernel);
    const std::string text = "Orvex initrd";
    bytes final_events = machine.read(kernel.tables.at(FINAL_EVENTS), 0x1000);
    // The 0x1000 bytes read may go on past the event. Cutting after the text and its NUL makes the
    // event the last one, as `expect_last_event` needs.
    const auto found = std::search(final_events.begin(), final_events.end(), text.begin(), text.end());
    ASSERT_NE(found, final_events.end());
    final_events.erase(found + std::ssize(text) + 1, final_events.end());
    expect_last_event(final_events, ram_disk, 0x8F3B'22EC, text);

    EXPECT_EQ(kernel.report.number("PCI bridge command") & 4, 0);
}

TEST_F(edk2, leaves_a_bridge_mastering_unless_asked) {
    start("quiet", BRIDGE_WITH_DEVICE);
    EXPECT_EQ(handover(machine, SVC, true).report.number("PCI bridge command") & 4, 4);
    EXPECT_THAT(machine.console().output(), testing::Not(HasSubstr("EFI stub:")));
}

TEST_F(edk2, joins_two_ram_disk_files_in_order) {
    // 5001 bytes are no whole number of pages or words, so padding between the two files would
    // show.
    const bytes first = sample_bytes(5001, 1);
    const bytes second = sample_bytes(70'000, 2);
    start_from_shell(R"(orvex.efi initrd=b.img initrd=\disks\a.img)", {{"b.img", first}, {"disks/a.img", second}});
    EXPECT_TRUE(handover(machine, SVC, true).ram_disk() == first + second);
}

TEST_F(edk2, starts_the_kernel_without_a_ram_disk_file_that_is_missing) {
    start_from_shell("orvex.efi initrd=a.img initrd=missing.img", {{"a.img", sample_bytes(100)}});
    machine.console().wait_for("EFI stub: ERROR: Failed to open file: missing.img\n"
                               "EFI stub: ERROR: Failed to load initrd: 0x8000000e\n");
    // One missing file drops the whole ram disk, including the good `a.img`, but does not stop the
    // boot.
    EXPECT_FALSE(handover(machine, SVC, true).tables.contains(INITRD));
}

TEST_F(edk2, lists_the_graphics_modes_and_a_key_ends_the_wait) {
    start("video=efifb:list", {"-device", "ramfb"});
    machine.console().wait_for("Available graphics modes are 0-2\n"
                               "  * = current mode\n"
                               "  - = unusable mode\n"
                               "Mode   0   : Resolution 640x480-bgr\n"
                               "Mode   1 * : Resolution 800x600-bgr\n"
                               "Mode   2   : Resolution 1024x768-bgr\n"
                               "\n"
                               "Press any key to continue (or wait 10 seconds)\n");
    const auto pressed = std::chrono::steady_clock::now();
    machine.console().type(" ");
    machine.console().wait_for("EFI stub: Using DTB");
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds{9}) << "the timer ended the wait";
    const handover kernel(machine, SVC, true);
    // The listing leaves the mode alone: 800 is the width of the one marked as current.
    EXPECT_EQ(machine.read<std::uint16_t>(kernel.tables.at(DISPLAY) + 18), 800);
}

class u_boot : public testing::TestWithParam<std::uint32_t> {};

TEST_P(u_boot, starts_the_kernel_through_its_own_uefi) {
    for (const std::string command_line : {"from u-boot", "efi=novamap"}) {
        const software_tpm tpm;
        qemu machine(virt_board(GetParam() == HYP));
        machine.start_u_boot("setenv bootargs " + command_line +
                                 "; load virtio 0 $kernel_addr_r orvex.efi; bootefi $kernel_addr_r",
                             fat_volume({{"orvex.efi", usual_image().content}}) + tpm.device());
        const handover kernel(machine, GetParam(), true);
        EXPECT_EQ(kernel.report.text("command line"), command_line);
        EXPECT_NE(property_of(kernel.tree.data(), "/memory", "reg"), std::nullopt);
        EXPECT_TRUE(kernel.is_loader_data(kernel.kernel - 0x5000, 0x200'0000));
        kernel.expect_runtime_regions(command_line != "efi=novamap");
        expect_log_to_end_with_load_options(kernel);
    }
}

INSTANTIATE_TEST_SUITE_P(in_mode, u_boot, testing::Values(SVC, HYP),
                         [](const auto& test) { return test.param == HYP ? "hypervisor" : "supervisor"; });

// Whatever a test loads besides the image, such as a tree or a seed, must be in RAM before this
// call, because it ends by starting the processor.
void start_bare_firmware(qemu& machine, const image& program = usual_image()) {
    machine.load(probe::BARE_IMAGE, program.content + bytes(0x1000, 0xA5)); // a loader that zeroes nothing
    machine.load(probe::BARE_FIRMWARE, read_file(project_path("build/arm/bare_firmware.bin")));
    machine.start_at(probe::BARE_FIRMWARE);
}

TEST(bare_firmware, an_entry_with_the_mmu_off_reaches_the_kernel_in_the_same_mode) {
    for (const std::uint32_t mode : {SVC, HYP}) {
        qemu machine(virt_board(mode == HYP));
        start_bare_firmware(machine);
        const handover kernel(machine, mode, false);
        EXPECT_EQ(kernel.report.text("command line"), "bare");
        EXPECT_THAT(machine.console().output(),
                    HasSubstr(mode == HYP ? "in HYP mode with MMU disabled" : "in SVC mode with MMU disabled"));
        // The page table lies 16 KiB below the kernel and each word maps 1 MiB, so word 0x403 is
        // for 0x4030'0000. Its upper bits repeat that address, which makes it an identity mapping.
        EXPECT_EQ(kernel.word(kernel.kernel - 0x4000 + 4 * 0x403), 0x4030'0C0E) << "no identity map was built";
    }
}

TEST(bare_firmware, the_optimised_code_really_wipes_an_earlier_seed) {
    const bytes earlier = sample_bytes(40);
    qemu machine(virt_board());
    machine.load(probe::BARE_EARLIER_SEED, le32(40) + earlier);
    start_bare_firmware(machine);
    const handover kernel(machine, SVC, false);
    // Skips the length word and the 32 fresh bytes, behind which the earlier seed is joined.
    EXPECT_EQ(machine.read(kernel.tables.at(SEED) + 4 + 32, 40), earlier);
    // Nothing in the boot needs the old block after the wipe, so optimisation could drop those
    // stores; RAM shows that the zeros were really written and the length was left alone.
    EXPECT_EQ(machine.read(probe::BARE_EARLIER_SEED, 44), le32(40) + bytes(40));
}

TEST(bare_firmware, a_tree_that_libfdt_would_hang_or_fault_on_is_refused) {
    const bytes good = memory_tree(VIRT_RAM_BASE);
    // The control shows that a good tree loaded this way does reach the kernel; without it a
    // refusal below could have some other cause.
    qemu control(virt_board());
    control.load(probe::BARE_DEVICE_TREE, good);
    start_bare_firmware(control);
    EXPECT_EQ(property_of(handover(control, SVC, false).tree.data(), "/", "model"), with_nul("m"));

    auto trees = unsafe_trees(VIRT_RAM_BASE);
    // The header is 40 bytes, so the reservations would start at 42, while the format puts them on
    // an 8-byte boundary.
    trees["misaligned reservations"] = with_word(good, offsetof(fdt_header, off_mem_rsvmap), sizeof(fdt_header) + 2);
    for (const auto& [damage, tree] : trees) {
        SCOPED_TRACE(damage);
        qemu machine(virt_board());
        machine.load(probe::BARE_DEVICE_TREE, tree);
        start_bare_firmware(machine);
        machine.console().wait_for("EFI stub: ERROR: Unable to construct new device tree.\n"
                                   "EFI stub: ERROR: Failed to update FDT and exit boot services\n"
                                   "firmware: the image returned 0x80000001\n");
    }
}

TEST(bare_firmware, a_processor_without_lpae_is_refused) {
    for (const char* cpu : {"cortex-a9", "arm1176"}) {
        qemu machine(bare_board(cpu, 0x4800'0000));
        start_bare_firmware(machine);
        machine.console().wait_for("EFI stub: ERROR: This LPAE kernel is not supported by your CPU\n"
                                   "firmware: the image returned 0x80000003\n");
    }
}

TEST(bare_firmware, a_kernel_whose_zeroed_area_outgrows_its_region_is_refused) {
    qemu machine(virt_board());
    // The image starts 0x5000 into its 32 MiB region, so kernel and zeroed area together are one
    // byte too large. The status 0x80000009 is EFI_OUT_OF_RESOURCES.
    start_bare_firmware(machine, pack_image(probe_kernel(), 0x200'0000 - 0x5000 - USUAL_KERNEL_SIZE + 1));
    machine.console().wait_for("EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n"
                               "EFI stub: ERROR: Failed to relocate kernel\n"
                               "firmware: the image returned 0x80000009\n");
}

} // namespace
} // namespace orvex::test
