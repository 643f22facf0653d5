// Boots under QEMU. The machine's RAM is a file, so a test can fill it beforehand and read it afterwards.
#pragma once

#include "tests/common/images.h"
#include "tests/common/process.h"
#include "tests/emulator/modes.h"

#include <cstring>
#include <optional>

namespace orvex::test {

struct board {
    std::string machine;
    std::string cpu;
    std::uint32_t ram_base;
    std::uint32_t ram_size;
};

constexpr std::uint32_t VIRT_RAM_BASE = 0x4000'0000;

// A processor and RAM from address 0, and nothing else.
board bare_board(const std::string& cpu, std::uint32_t ram_size = 0x1000'0000);
board virt_board(bool with_hyp_mode = false, std::uint32_t ram_size = 0x1000'0000);

// The options for a disk with a FAT volume that holds these files.
arguments fat_volume(const std::map<std::string, bytes>& files);

// What the probe kernel said.
class kernel_report {
public:
    explicit kernel_report(const std::string& output);

    bool has(const std::string& key) const { return m_values.contains(key); }
    const std::string& text(const std::string& key) const;
    std::uint32_t number(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

class qemu {
public:
    explicit qemu(board hardware);
    qemu(const qemu&) = delete;
    qemu& operator=(const qemu&) = delete;
    ~qemu();

    byte_span ram(std::uint32_t address, std::size_t size) const;
    void load(std::uint32_t address, const bytes& content) const;
    bytes read(std::uint32_t address, std::size_t size) const { return copy_of(ram(address, size)); }

    template <typename T>
    T read(std::uint32_t address) const {
        T value;
        std::memcpy(&value, ram(address, sizeof value).data(), sizeof value);
        return value;
    }

    void start(const arguments& options);
    void start_at(std::uint32_t address, const arguments& options = {});

    // Starts a boot loader of a few instructions, which sets the CPSR's control byte, r1 and r2, and jumps.
    void start_raw(std::uint32_t entry, std::uint32_t control_byte, std::uint32_t r1, std::uint32_t r2,
                   const arguments& options = {});

    // Starts U-Boot and types `commands` at its prompt.
    void start_u_boot(const std::string& commands, const arguments& options = {});

    // Starts the UEFI firmware that comes with QEMU, with fresh variables.
    void start_edk2(const arguments& options);

    process& console() { return *m_process; }

    // Throws unless the probe kernel reports in full and ends the emulation.
    kernel_report wait_for_kernel();

private:
    board m_board;
    path m_ram_file;
    std::uint8_t* m_ram;
    std::optional<process> m_process;
};

} // namespace orvex::test
