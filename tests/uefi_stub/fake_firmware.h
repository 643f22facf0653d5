// The firmware that the stub's unchanged sources run against on the host. It keeps account of all that it lends,
// fails the running test on any misuse, and can fail a chosen call. One at a time.
#pragma once

#include "tests/common/files.h"
#include "tests/common/low_memory.h"
#include "uefi/loaded_image.h"
#include "uefi/system_table.h"

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <optional>

// The first statement of every fake service.
#define BEGIN_FIRMWARE_CALL(name)                                                                                      \
    if (const auto injected = ::orvex::test::fake_firmware::current().begin_call(name))                                \
    return *injected

namespace orvex::test {

// The pool lies below this; the rest of the low memory is free pages.
constexpr std::uint32_t FREE_RAM = low_memory::BASE + 0x80'0000;
constexpr std::uint32_t RAM_END = low_memory::BASE + low_memory::SIZE;
constexpr std::uint32_t DESCRIPTOR_SIZE = 48;

efi_memory_descriptor free_range(std::uint64_t start, std::uint64_t size, std::uint64_t attribute = 0);
efi_memory_descriptor runtime_range(std::uint64_t start, std::uint64_t pages);

bytes utf16(std::u16string_view text);
bytes bytes_at(std::uint32_t address, std::size_t size);

// As the console shows these messages of the stub.
std::string lines(std::initializer_list<std::string> messages);

// The last message of every boot that fails in its final step.
inline const std::string GAVE_UP = "ERROR: Failed to update FDT and exit boot services";

class fake_firmware {
public:
    struct pool_entry {
        memory_type type;
        std::uint32_t size;
    };

    struct variable {
        efi_guid vendor;
        bytes value;
        std::uint32_t attributes = 0;
    };

    struct handover_arguments {
        std::uint32_t kernel;
        std::uint32_t tree;
        std::uint32_t tree_size;
    };

    // Also puts the stub's variables back to their first values.
    fake_firmware();
    fake_firmware(const fake_firmware&) = delete;
    fake_firmware& operator=(const fake_firmware&) = delete;
    ~fake_firmware();

    static fake_firmware& current();

    // Runs the stub. EFI_SUCCESS stands for reaching the hand-over.
    efi_status boot();

    // Makes the n-th call of this name from now on return `status` and do nothing. A call that gives something back
    // returns the status too, but takes effect: there is nothing more that the stub could do.
    void fail(const std::string& call, efi_status status, std::size_t nth = 1);
    std::optional<efi_status> begin_call(const std::string& name);
    std::size_t count(const std::string& call) const;

    void set_load_options(std::u16string_view text) { set_load_option_bytes(utf16(text)); }
    void set_load_option_bytes(const bytes& content);
    void install_protocol(efi_handle handle, const efi_guid& guid, void* interface);
    void install_table(const efi_guid& guid, void* table);
    void* table(const efi_guid& guid) const;
    bytes table_content(const efi_guid& guid) const;

    // A pool block for the stub to free, and memory that stays the firmware's. Reading past either is reported.
    void* lend(const bytes& content, memory_type type = memory_type::loader_data);
    void* keep(const bytes& content);

    std::uint64_t bytes_in_pages() const;

    // The machine.
    efi_system_table system{};
    efi_loaded_image_protocol image{};
    std::vector<efi_memory_descriptor> ranges;
    std::map<std::u16string, variable> variables;
    std::uint32_t cpsr = 0x6000'0153, sctlr = 0x00C5'187D, hsctlr = 0x30C5'0818, id_mmfr0 = 0x1020'1105;
    std::uint32_t kernel_size = 0x10'0000, kernel_bss = 0;
    bool key_is_pressed = true;
    std::function<void(const std::string& call)> before_call;

    // The accounts.
    std::vector<std::string> calls;
    std::vector<std::u16string> console_chunks;
    std::string console; // without carriage returns
    std::map<void*, pool_entry> pools;
    std::map<void*, bytes> freed_pools;           // what each held at that moment
    std::map<std::uint64_t, std::uint64_t> pages; // from start to end
    std::vector<efi_configuration_table> tables;
    std::vector<efi_handle> disconnected;
    int open_files = 0;
    int open_events = 0;
    std::uint64_t timer_period = 0;
    std::uint64_t stalled = 0;
    efi_uintn map_key = 1;
    bool has_exited = false;
    std::optional<bytes> virtual_map;
    std::optional<handover_arguments> handover;

    // What LocateDevicePath matches: a path's first nodes, and the handle that they lead to.
    std::vector<std::pair<bytes, efi_handle>> device_paths;

private:
    struct services;
    struct protocol_entry {
        efi_handle handle;
        efi_guid guid;
        void* interface;
    };

    std::vector<efi_memory_descriptor> memory_map() const;

    low_memory m_memory;
    efi_boot_services m_boot{};
    efi_runtime_services m_runtime{};
    efi_simple_text_output_protocol m_output{};
    efi_simple_text_input_protocol m_input{};
    std::vector<protocol_entry> m_protocols;
    std::map<std::pair<std::string, std::size_t>, efi_status> m_failures;
    std::uint32_t m_next_pool_block = low_memory::BASE;
};

class stub_test : public testing::Test {
protected:
    fake_firmware firmware;
};

} // namespace orvex::test
