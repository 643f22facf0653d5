/*
 * Boots QEMU boards whose RAM is a shared file mapping. The constructor maps a scratch file,
 * load() and ram() reach it by guest address, and start() hands the same file to QEMU as its
 * memory backend, so both sides work on one set of bytes. The other start functions add options
 * and go through start(), which creates the process. console() and wait_for_kernel() dereference
 * that process, so a start function must have run first.
 */
#include "tests/emulator/qemu.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sstream>

namespace orvex::test {

board bare_board(const std::string& cpu, std::uint32_t ram_size) {
    return {"none", cpu, 0, ram_size};
}

board virt_board(bool with_hyp_mode, std::uint32_t ram_size) {
    return {with_hyp_mode ? "virt,highmem=off,virtualization=on" : "virt,highmem=off", "cortex-a15", VIRT_RAM_BASE,
            ram_size};
}

arguments fat_volume(const std::map<std::string, bytes>& files) {
    const path folder = scratch_path("volume");
    for (const auto& [name, content] : files)
        write_file(folder / name, content);
    return {"-drive", "if=none,id=volume,format=raw,readonly=on,file=fat:" + folder.string(), "-device",
            "virtio-blk-device,drive=volume"};
}

kernel_report::kernel_report(const std::string& output) {
    const std::string prefix = "kernel: ";
    const std::string separator = " = ";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Without the prefix, find() returns npos and the whole line is erased, so the search for
        // the separator fails and the line is skipped.
        line.erase(0, line.find(prefix)); // the firmware may have left control codes on the line
        const std::size_t end = line.find(separator);
        // For "kernel: r1 = 0x5" the separator is at 10 and the prefix takes 8, so the key is the
        // 2 characters "r1". A later line with the same key replaces the value.
        if (end != std::string::npos)
            m_values[line.substr(prefix.size(), end - prefix.size())] = line.substr(end + separator.size());
    }
}

const std::string& kernel_report::text(const std::string& key) const {
    if (!has(key))
        throw std::runtime_error("the kernel did not report its " + key);
    return m_values.at(key);
}

std::uint32_t kernel_report::number(const std::string& key) const {
    // Base 16 accepts the leading "0x", and parsing stops at a remark: "0x000001d3 (supervisor
    // mode)" gives 0x1d3. A text such as "none" makes stoul throw.
    return static_cast<std::uint32_t>(std::stoul(text(key), nullptr, 16));
}

qemu::qemu(board hardware) : m_board(std::move(hardware)), m_ram_file(scratch_file("ram", {})) {
    // The file needs its full length before it is used through the mapping, because touching pages
    // beyond its end raises SIGBUS. The added bytes read as zero.
    resize_file(m_ram_file, m_board.ram_size);
    const int file = open(m_ram_file.c_str(), O_RDWR | O_CLOEXEC);
    void* const mapped = mmap(nullptr, m_board.ram_size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    // The mapping outlives the descriptor. If open() failed, mmap() got -1 and failed as well, so
    // the check below covers both.
    close(file);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot map " + m_ram_file.string());
    m_ram = static_cast<std::uint8_t*>(mapped);
}

qemu::~qemu() {
    // The process goes first, while the RAM that it shares is still mapped and its file still
    // exists.
    m_process.reset();
    munmap(m_ram, m_board.ram_size);
    unlink(m_ram_file.c_str());
}

byte_span qemu::ram(std::uint32_t address, std::size_t size) const {
    // The first test keeps the subtraction from wrapping. With 256 MiB at 0x40000000, 0x10 bytes
    // at 0x4FFFFFF0 just fit and 0x11 throw.
    if (address < m_board.ram_base || address - m_board.ram_base + size > m_board.ram_size)
        throw std::runtime_error("no RAM for " + std::to_string(size) + " bytes at " + hex(address));
    return {m_ram + (address - m_board.ram_base), size};
}

void qemu::load(std::uint32_t address, const bytes& content) const {
    std::copy(content.begin(), content.end(), ram(address, content.size()).begin());
}

void qemu::start(const arguments& options) {
    // QEMU gets whole MiB, so 0x10000000 becomes "256M". ram_size must be a multiple of 1 MiB for
    // the file and the machine to agree.
    const std::string size = std::to_string(m_board.ram_size >> 20) + "M";
    // clang-format off
    const arguments command{
        "qemu-system-arm", "-nodefaults", "-display", "none", "-semihosting", "-serial", "stdio",
        "-M", m_board.machine + ",memory-backend=ram", "-cpu", m_board.cpu, "-m", size,
        "-object", "memory-backend-file,id=ram,share=on,size=" + size + ",mem-path=" + m_ram_file.string()};
    // clang-format on
    m_process.emplace(command + options, std::chrono::seconds{90});
}

void qemu::start_at(std::uint32_t address, const arguments& options) {
    start(options + arguments{"-device", "loader,cpu-num=0,addr=" + hex(address)});
}

void qemu::start_raw(std::uint32_t entry, std::uint32_t control_byte, std::uint32_t r1, std::uint32_t r2,
                     const arguments& options) {
    // The loader occupies the last 4 KiB, such as 0x4FFFF000 with 256 MiB at 0x40000000. It
    // overwrites what a test has put there.
    const std::uint32_t last_page = m_board.ram_base + m_board.ram_size - 0x1000;
    load(last_page,
         read_file(project_path("build/arm/raw_loader.bin")) + le32(r1) + le32(r2) + le32(control_byte) + le32(entry));
    start_at(last_page, options);
}

void qemu::start_u_boot(const std::string& commands, const arguments& options) {
    start(options + arguments{"-bios", "/usr/lib/u-boot/qemu_arm/u-boot.bin"});
    console().wait_for("Hit any key to stop autoboot");
    console().type("\n");
    console().wait_for("=> ");
    console().type(commands + "\n");
}

void qemu::start_edk2(const arguments& options) {
    const std::string firmware = "/usr/share/AAVMF/AAVMF32";
    // The last option cuts the firmware's wait for a key.
    start(options + arguments{"-drive", "if=pflash,format=raw,readonly=on,file=" + firmware + "_CODE.fd", "-drive",
                              "if=pflash,format=raw,snapshot=on,file=" + firmware + "_VARS.fd", "-boot",
                              "menu=on,splash-time=0"});
}

kernel_report qemu::wait_for_kernel() {
    const int status = console().wait_for_exit();
    kernel_report report(console().output());
    // The probe prints "started" last, so its presence shows that the report got to its end, which
    // the exit status alone would not.
    if (status != 0 || !report.has("started"))
        throw std::runtime_error("the kernel did not start:\n" + console().output());
    return report;
}

} // namespace orvex::test
