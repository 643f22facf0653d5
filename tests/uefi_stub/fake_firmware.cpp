/*
 * Plays the firmware for the stub through static functions in the UEFI service tables, with one
 * live fake_firmware holding their state. The constructor fills the tables and publishes the
 * object in `active`; boot() then calls firmware_entry, and the stub's calls come back through
 * those tables. Each service passes through begin_call, which records the name and may hand back a
 * failure set by fail(). Changes to pages, pool blocks or tables raise map_key, so
 * ExitBootServices accepts just the key of the latest map. A boot ends with a returned status, or
 * with the exception that uefi_handover_entry throws to boot().
 */
#include "tests/uefi_stub/fake_firmware.h"

#include "boot/handover.h"
#include "boot/payload.h"
#include "support/address.h"
#include "support/processor.h"
#include "uefi_stub/console.h"
#include "uefi_stub/entry.h"
#include "uefi_stub/graphics_request.h"
#include "uefi_stub/options.h"
#include "uefi_stub/stub.h"
#include "uefi_stub/volume.h"

#include <cstring>

namespace orvex::test {
namespace {

// begin_call throws at this count, so a stub that retries for ever ends its test instead of
// hanging it.
constexpr std::size_t MOST_CALLS = 20'000;
// Fills new pool blocks and the memory map buffer, so code that relies on zeroes there gets wrong
// values.
constexpr std::uint8_t UNINITIALISED = 0xCD;
// The least number of closed bytes between two pool blocks, which lets a read or write just past a
// block be reported.
constexpr std::uint32_t RED_ZONE = 16;
constexpr auto RUNTIME_DATA = static_cast<memory_type>(6);

// The services are plain function pointers without a context argument, so they find their state
// here. Null outside the lifetime of a fake_firmware.
fake_firmware* active = nullptr;

// Unwinds the stub, so an owner that still holds something at the hand-over shows as a call after the exit.
struct kernel_entered {};

// The end is exclusive: 3 pages of 4096 bytes from 0x0400'1000 end at 0x0400'4000.
std::uint64_t end_of(const efi_memory_descriptor& range) {
    return range.physical_start + range.number_of_pages * EFI_PAGE_SIZE;
}

// A test may describe memory that the host does not have, as long as the stub does not touch it.
void set_access(std::uint64_t start, std::uint64_t end, bool is_open) {
    // The lower bound is FREE_RAM and not the base of the low memory, because keep() and
    // free_pool() control access to the pool themselves.
    if (start >= FREE_RAM && end <= RAM_END)
        (is_open ? low_memory::open : low_memory::close)(static_cast<std::uint32_t>(start),
                                                         static_cast<std::uint32_t>(end - start));
}

} // namespace

// Takes its size in bytes, unlike runtime_range, which takes pages. The division drops a partial
// last page.
efi_memory_descriptor free_range(std::uint64_t start, std::uint64_t size, std::uint64_t attribute) {
    return {memory_type::conventional, start, 0, size / EFI_PAGE_SIZE, attribute};
}

efi_memory_descriptor runtime_range(std::uint64_t start, std::uint64_t pages) {
    return {RUNTIME_DATA, start, 0, pages, EFI_MEMORY_RUNTIME};
}

// Adds no terminator, so a caller that needs one appends two zero bytes.
bytes utf16(std::u16string_view text) {
    return copy_of({reinterpret_cast<const std::uint8_t*>(text.data()), 2 * text.size()});
}

// The result is a copy and stays valid after the memory is freed or closed.
bytes bytes_at(std::uint32_t address, std::size_t size) {
    return copy_of({pointer_to<std::uint8_t>(address), size});
}

std::string lines(std::initializer_list<std::string> messages) {
    std::string text;
    for (const std::string& message : messages)
        text += "EFI stub: " + message + "\n";
    return text;
}

// Nested in fake_firmware so that these functions may use its private members, such as m_protocols
// and memory_map().
struct fake_firmware::services {
    // Takes the highest fitting place among the free ranges. memory_map() already shows earlier
    // allocations as loader data, so no page is handed out twice.
    static efi_status allocate_pages(allocate_type how, memory_type type, efi_uintn count, std::uint64_t* address) {
        BEGIN_FIRMWARE_CALL("AllocatePages");
        EXPECT_EQ(type, memory_type::loader_data);
        const std::uint64_t size = std::uint64_t{count} * EFI_PAGE_SIZE;
        std::optional<std::uint64_t> best;
        for (const efi_memory_descriptor& range : active->memory_map()) {
            // For a fixed address, the end follows from the start. Otherwise *address is the last
            // byte allowed, so one is added before rounding down: 0x1234'5FFF gives the end
            // 0x1234'6000, but 0x1234'5FFE gives 0x1234'5000.
            const std::uint64_t end = how == allocate_type::address
                                          ? *address + size
                                          : std::min(end_of(range), round_down(*address + 1, EFI_PAGE_SIZE));
            // Adding the size to the start, rather than subtracting it from the end, avoids
            // wrapping below zero when the limit is lower than the size.
            if (range.type == memory_type::conventional && end >= range.physical_start + size && end <= end_of(range))
                best = std::max(best.value_or(0), end - size);
        }
        if (!best)
            return how == allocate_type::address ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
        *address = *best;
        // With no pages, *best can be the start of the block that follows the free range, and
        // storing it would overwrite that block's end.
        if (size != 0)
            active->pages[*best] = *best + size;
        set_access(*best, *best + size, true);
        ++active->map_key;
        return EFI_SUCCESS;
    }

    // An injected status is kept for the end rather than returned at once, because the pages are
    // given back either way. The range may be any part of one allocation, but may not span two.
    static efi_status free_pages(std::uint64_t start, efi_uintn count) {
        const efi_status status = active->begin_call("FreePages").value_or(EFI_SUCCESS);
        const std::uint64_t end = start + std::uint64_t{count} * EFI_PAGE_SIZE;
        // Finds the first block that starts after `start`; the one before it is the sole candidate
        // to contain the range.
        auto owner = active->pages.upper_bound(start);
        // The test against begin() must come before the decrement. Past this condition, `owner`
        // has moved back to the containing block.
        if (count == 0 || start % EFI_PAGE_SIZE != 0 || owner == active->pages.begin() || (--owner)->second < end) {
            ADD_FAILURE() << "FreePages of " << count << " pages at " << hex(start) << " that are not the stub's";
            return EFI_NOT_FOUND;
        }
        // Keeps the tail as a block of its own. Freeing 0x2000 to 0x4000 from 0x1000 to 0x5000
        // adds 0x4000 to 0x5000 here, then shortens the first block to end at 0x2000. The old end
        // must be read before it is overwritten.
        if (end < owner->second)
            active->pages[end] = owner->second;
        owner->second = start;
        // Nothing is left in front when the freed range began at the block's start.
        if (owner->first == start)
            active->pages.erase(owner);
        set_access(start, end, false);
        ++active->map_key;
        return status;
    }

    static efi_status get_memory_map(efi_uintn* size, void* descriptors, efi_uintn* key, efi_uintn* descriptor_size,
                                     std::uint32_t* version) {
        BEGIN_FIRMWARE_CALL("GetMemoryMap");
        const auto map = active->memory_map();
        // The needed size is reported even when the buffer is too small, so the caller can
        // allocate and ask again; `room` keeps what it offered.
        const efi_uintn room = std::exchange(*size, static_cast<efi_uintn>(map.size() * DESCRIPTOR_SIZE));
        *descriptor_size = DESCRIPTOR_SIZE;
        *version = 1;
        if (room < *size)
            return EFI_BUFFER_TOO_SMALL;
        // Fills the gap behind each descriptor too, so a caller that steps by its own structure
        // size instead of *descriptor_size reads junk.
        std::memset(descriptors, UNINITIALISED, room);
        for (std::size_t i = 0; i < map.size(); ++i)
            std::memcpy(static_cast<std::uint8_t*>(descriptors) + i * DESCRIPTOR_SIZE, &map[i], sizeof map[i]);
        *key = active->map_key;
        return EFI_SUCCESS;
    }

    static efi_status allocate_pool(memory_type type, efi_uintn size, void** block) {
        BEGIN_FIRMWARE_CALL("AllocatePool");
        EXPECT_TRUE(type == memory_type::loader_data || type == memory_type::acpi_reclaim);
        // Refusing more than half of the remaining pool leaves room for the gap and rounding that
        // keep() adds. At first 0x80'0000 bytes remain, so a request above 0x40'0000 fails.
        if (size > (FREE_RAM - active->m_next_pool_block) / 2)
            return EFI_OUT_OF_RESOURCES;
        *block = active->lend(bytes(size, UNINITIALISED), type);
        return EFI_SUCCESS;
    }

    // Like free_pages, takes effect even when a failure is injected. The address is not used
    // again, since m_next_pool_block just grows, so later use of the block meets closed memory.
    static efi_status free_pool(void* block) {
        const efi_status status = active->begin_call("FreePool").value_or(EFI_SUCCESS);
        const auto entry = active->pools.find(block);
        if (entry == active->pools.end()) {
            ADD_FAILURE() << "FreePool of " << block << ", which is not allocated";
            return EFI_INVALID_PARAMETER;
        }
        // The system table would go on pointing at freed memory, so a table must be uninstalled or
        // replaced first.
        for (const efi_configuration_table& table : active->tables)
            EXPECT_NE(table.vendor_table, block) << "freed while it is installed";
        // The copy has to be made before the block is closed, as reading it afterwards would
        // itself be reported.
        active->freed_pools[block] = bytes_at(address_of(block), entry->second.size);
        low_memory::close(address_of(block), entry->second.size);
        active->pools.erase(entry);
        ++active->map_key;
        return status;
    }

    // Every event is the address of timer_period, so SetTimer can store the period straight
    // through the handle. Two open events therefore share one period.
    static efi_status create_event(std::uint32_t type, efi_uintn, void*, void*, efi_event* event) {
        BEGIN_FIRMWARE_CALL("CreateEvent");
        EXPECT_EQ(type, 0x8000'0000);
        ++active->open_events;
        *event = &active->timer_period;
        return EFI_SUCCESS;
    }

    static efi_status set_timer(efi_event event, std::uint32_t type, std::uint64_t period) {
        BEGIN_FIRMWARE_CALL("SetTimer");
        EXPECT_EQ(type, 2);
        *static_cast<std::uint64_t*>(event) = period;
        return EFI_SUCCESS;
    }

    static efi_status wait_for_event(efi_uintn count, const efi_event* events, efi_uintn* index) {
        BEGIN_FIRMWARE_CALL("WaitForEvent");
        // A pressed key wins over the timer. Both events are known by address alone, and no time
        // passes. If the due event is not in the list, std::find gives `count`, which fails the
        // check below.
        const void* const due = active->key_is_pressed ? active->m_input.wait_for_key : &active->timer_period;
        *index = static_cast<efi_uintn>(std::find(events, events + count, due) - events);
        EXPECT_LT(*index, count) << "would wait for ever";
        return EFI_SUCCESS;
    }

    static efi_status close_event(efi_event) {
        // Counted before begin_call, so an injected failure still closes the event. Going below
        // zero means one close too many.
        EXPECT_GE(--active->open_events, 0);
        return active->begin_call("CloseEvent").value_or(EFI_SUCCESS);
    }

    static efi_status stall(efi_uintn microseconds) {
        BEGIN_FIRMWARE_CALL("Stall");
        // Adds up the requested time instead of sleeping.
        active->stalled += microseconds;
        return EFI_SUCCESS;
    }

    // A null handle stands for any.
    static std::vector<protocol_entry> find_protocols(efi_handle handle, const efi_guid& guid) {
        // Keeps the order of installation, so the callers that take the front get the protocol
        // installed first.
        std::vector<protocol_entry> found;
        for (const protocol_entry& entry : active->m_protocols) {
            if (entry.guid == guid && (handle == nullptr || entry.handle == handle))
                found.push_back(entry);
        }
        return found;
    }

    static efi_status handle_protocol(efi_handle handle, const efi_guid* guid, void** interface) {
        BEGIN_FIRMWARE_CALL("HandleProtocol");
        const auto found = find_protocols(handle, *guid);
        // A null handle has to be refused here, because find_protocols would take it as a match
        // for any handle.
        if (handle == nullptr || found.empty())
            return handle == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
        *interface = found.front().interface;
        return EFI_SUCCESS;
    }

    static efi_status locate_protocol(const efi_guid* guid, void*, void** interface) {
        BEGIN_FIRMWARE_CALL("LocateProtocol");
        const auto found = find_protocols(nullptr, *guid);
        if (found.empty())
            return EFI_NOT_FOUND;
        *interface = found.front().interface;
        return EFI_SUCCESS;
    }

    static efi_status locate_handle(std::uint32_t, const efi_guid* guid, void*, efi_uintn* size, efi_handle* handles) {
        BEGIN_FIRMWARE_CALL("LocateHandle");
        const auto found = find_protocols(nullptr, *guid);
        if (found.empty())
            return EFI_NOT_FOUND;
        const auto needed = static_cast<efi_uintn>(found.size() * sizeof(efi_handle));
        // *size is in bytes and receives the needed amount in both cases, so a first call with
        // zero learns how much to allocate.
        if (std::exchange(*size, needed) < needed)
            return EFI_BUFFER_TOO_SMALL;
        std::transform(found.begin(), found.end(), handles, [](const protocol_entry& entry) { return entry.handle; });
        return EFI_SUCCESS;
    }

    static efi_status locate_device_path(const efi_guid* guid, const efi_device_path** path, efi_handle* device) {
        BEGIN_FIRMWARE_CALL("LocateDevicePath");
        const auto* const start = reinterpret_cast<const std::uint8_t*>(*path);
        for (const auto& [nodes, handle] : active->device_paths) {
            // The stored nodes must be a prefix of the path, and their handle must offer the
            // protocol. The first match in device_paths wins, not the longest; *path then moves
            // past the matched nodes to the rest, which may be misaligned.
            if (std::mismatch(nodes.begin(), nodes.end(), start).first == nodes.end() &&
                !find_protocols(handle, *guid).empty()) {
                *path = reinterpret_cast<const efi_device_path*>(start + nodes.size());
                *device = handle;
                return EFI_SUCCESS;
            }
        }
        return EFI_NOT_FOUND;
    }

    static efi_status install_configuration_table(const efi_guid* guid, void* table) {
        const auto injected = active->begin_call("InstallConfigurationTable");
        // Removing a table takes effect even when a failure is injected; installing one does not.
        if (table == nullptr || !injected)
            active->install_table(*guid, table);
        return injected.value_or(EFI_SUCCESS);
    }

    static efi_status disconnect_controller(efi_handle controller, efi_handle driver, efi_handle child) {
        BEGIN_FIRMWARE_CALL("DisconnectController");
        EXPECT_TRUE(driver == nullptr && child == nullptr) << "some driver would stay";
        active->disconnected.push_back(controller);
        // Makes a key fetched before the disconnection stale, so the stub has to get the memory
        // map again.
        ++active->map_key;
        return EFI_SUCCESS;
    }

    static efi_status exit_boot_services(efi_handle image_handle, efi_uintn key) {
        BEGIN_FIRMWARE_CALL("ExitBootServices");
        EXPECT_EQ(image_handle, &active->image);
        // A stale key leaves has_exited false, so the stub may still call services and retry with
        // a new map. Once it is true, begin_call reports any service but SetVirtualAddressMap.
        active->has_exited = key == active->map_key;
        return active->has_exited ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    }

    static efi_status set_virtual_address_map(efi_uintn size, efi_uintn descriptor_size, std::uint32_t version,
                                              void* descriptors) {
        BEGIN_FIRMWARE_CALL("SetVirtualAddressMap");
        EXPECT_TRUE(active->has_exited);
        EXPECT_EQ(descriptor_size, DESCRIPTOR_SIZE);
        EXPECT_EQ(version, 1);
        active->virtual_map = bytes_at(address_of(descriptors), size);
        return EFI_SUCCESS;
    }

    // The map is keyed by name alone, so one name cannot exist under two vendors at once; a
    // different vendor counts as not found.
    static variable* find_variable(const char16_t* name, const efi_guid& vendor) {
        const auto entry = active->variables.find(name);
        return entry != active->variables.end() && entry->second.vendor == vendor ? &entry->second : nullptr;
    }

    static efi_status get_variable(const char16_t* name, const efi_guid* vendor, std::uint32_t* attributes,
                                   efi_uintn* size, void* data) {
        BEGIN_FIRMWARE_CALL("GetVariable");
        const variable* const found = find_variable(name, *vendor);
        if (found == nullptr)
            return EFI_NOT_FOUND;
        // The real size is stored even when the buffer is too small; the data and attributes are
        // written just on success.
        if (std::exchange(*size, static_cast<efi_uintn>(found->value.size())) < found->value.size())
            return EFI_BUFFER_TOO_SMALL;
        std::copy(found->value.begin(), found->value.end(), static_cast<std::uint8_t*>(data));
        if (attributes != nullptr)
            *attributes = found->attributes;
        return EFI_SUCCESS;
    }

    static efi_status set_variable(const char16_t* name, const efi_guid* vendor, std::uint32_t, efi_uintn size,
                                   const void*) {
        BEGIN_FIRMWARE_CALL("SetVariable");
        EXPECT_EQ(size, 0) << "the stub only ever deletes";
        if (find_variable(name, *vendor) == nullptr)
            return EFI_NOT_FOUND;
        active->variables.erase(name);
        return EFI_SUCCESS;
    }

    static efi_status output_string(efi_simple_text_output_protocol*, const char16_t* text) {
        BEGIN_FIRMWARE_CALL("OutputString");
        // console_chunks keeps the text of each call whole, while `console` joins them without
        // carriage returns. The cast to char suits ASCII text.
        for (const char16_t unit : active->console_chunks.emplace_back(text)) {
            if (unit != '\r')
                active->console += static_cast<char>(unit);
        }
        return EFI_SUCCESS;
    }

    static efi_status read_key_stroke(efi_simple_text_input_protocol*, efi_input_key* key) {
        BEGIN_FIRMWARE_CALL("ReadKeyStroke");
        *key = {0, u' '};
        // Reading does not use up the key: while key_is_pressed is set, each call gives another
        // space.
        return active->key_is_pressed ? EFI_SUCCESS : EFI_NOT_READY;
    }
};

// The default machine has one free range, matching the part of low memory that backs pages, and
// two runtime ranges outside it that are described but not backed.
fake_firmware::fake_firmware()
    : ranges{free_range(FREE_RAM, RAM_END - FREE_RAM), runtime_range(0x0400'1000, 3), runtime_range(0x0901'0000, 1)} {
    active = this;
    m_boot.allocate_pages = services::allocate_pages;
    m_boot.free_pages = services::free_pages;
    m_boot.get_memory_map = services::get_memory_map;
    m_boot.allocate_pool = services::allocate_pool;
    m_boot.free_pool = services::free_pool;
    m_boot.create_event = services::create_event;
    m_boot.set_timer = services::set_timer;
    m_boot.wait_for_event = services::wait_for_event;
    m_boot.close_event = services::close_event;
    m_boot.stall = services::stall;
    m_boot.handle_protocol = services::handle_protocol;
    m_boot.locate_protocol = services::locate_protocol;
    m_boot.locate_handle = services::locate_handle;
    m_boot.locate_device_path = services::locate_device_path;
    m_boot.install_configuration_table = services::install_configuration_table;
    m_boot.disconnect_controller = services::disconnect_controller;
    m_boot.exit_boot_services = services::exit_boot_services;
    m_runtime.set_virtual_address_map = services::set_virtual_address_map;
    m_runtime.get_variable = services::get_variable;
    m_runtime.set_variable = services::set_variable;
    m_output.output_string = services::output_string;
    // The address of key_is_pressed serves as the event to wait for; wait_for_event compares it
    // and does not read through it.
    m_input = {{}, services::read_key_stroke, &key_is_pressed};

    system.header.signature = EFI_SYSTEM_TABLE_SIGNATURE;
    system.boot_services = &m_boot;
    system.runtime_services = &m_runtime;
    system.con_out = &m_output;
    system.con_in = &m_input;
    // The image is its own handle, the same one that boot() passes to firmware_entry.
    install_protocol(&image, EFI_LOADED_IMAGE_PROTOCOL_GUID, &image);

    // These globals outlive a test, so without the reset one test's options would leak into the
    // next.
    system_table = &system;
    console_log_level = DEFAULT_LOG_LEVEL;
    boot_option_flags = {};
    graphics_request = {};
    text_to_path_protocol = nullptr;
}

// Checks files and events for leaks, but not pools or pages; a test that cares about those has to
// look at them itself.
fake_firmware::~fake_firmware() {
    EXPECT_EQ(open_files, 0);
    EXPECT_EQ(open_events, 0);
    active = nullptr;
    system_table = nullptr;
}

// Needs a live fake_firmware, as `active` is null otherwise.
fake_firmware& fake_firmware::current() {
    return *active;
}

efi_status fake_firmware::boot() {
    // Undoes the constructor's setting, so the stub has to store the table it is given before
    // using it.
    system_table = nullptr;
    try {
        const efi_status status = firmware_entry(&image, &system);
        EXPECT_NE(status, EFI_SUCCESS) << "returned without starting a kernel";
        // Other exceptions, such as the one for a looping stub, are not caught and fail the test.
        return status;
    } catch (const kernel_entered&) {
        EXPECT_TRUE(has_exited);
        return EFI_SUCCESS;
    }
}

void fake_firmware::fail(const std::string& call, efi_status status, std::size_t nth) {
    // Turns the relative number into an absolute one: after two AllocatePool calls, nth = 1 stores
    // 3, which begin_call looks up on the third.
    m_failures[{call, count(call) + nth}] = status;
}

std::optional<efi_status> fake_firmware::begin_call(const std::string& name) {
    if (calls.size() == MOST_CALLS)
        throw std::runtime_error("the stub is looping on " + name);
    EXPECT_TRUE(!has_exited || name == "SetVirtualAddressMap") << name << " after ExitBootServices";
    // Must precede the lookup below, whose count includes the current call. The hook runs in
    // between, so it can change the machine just before the service acts; a fail() from there with
    // nth = 1 hits the next call of that name.
    calls.push_back(name);
    if (before_call)
        before_call(name);
    const auto failure = m_failures.find({name, count(name)});
    return failure == m_failures.end() ? std::nullopt : std::optional{failure->second};
}

std::size_t fake_firmware::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

void fake_firmware::set_load_option_bytes(const bytes& content) {
    // The extra first byte is not counted in load_options_size.
    image.load_options = static_cast<std::uint8_t*>(keep(bytes(1) + content)) + 1; // misaligned on purpose
    image.load_options_size = static_cast<std::uint32_t>(content.size());
}

void fake_firmware::install_protocol(efi_handle handle, const efi_guid& guid, void* interface) {
    m_protocols.push_back({handle, guid, interface});
}

void fake_firmware::install_table(const efi_guid& guid, void* table) {
    // An entry with the same GUID is replaced, and a null table means removal alone.
    std::erase_if(tables, [&guid](const efi_configuration_table& entry) { return entry.vendor_guid == guid; });
    if (table != nullptr)
        tables.push_back({guid, table});
    // Growing the vector can move its storage, so the pointer and count are renewed after each
    // change.
    system.configuration_table = tables.data();
    system.number_of_table_entries = static_cast<efi_uintn>(tables.size());
    ++map_key;
}

void* fake_firmware::table(const efi_guid& guid) const {
    const auto entry = std::find_if(tables.begin(), tables.end(),
                                    [&guid](const efi_configuration_table& each) { return each.vendor_guid == guid; });
    return entry == tables.end() ? nullptr : entry->vendor_table;
}

bytes fake_firmware::table_content(const efi_guid& guid) const {
    void* const block = table(guid);
    // The table must be a live pool block; at() throws for one that came from keep() or was freed.
    return block == nullptr ? bytes{} : bytes_at(address_of(block), pools.at(block).size);
}

void* fake_firmware::keep(const bytes& content) {
    const auto size = static_cast<std::uint32_t>(content.size());
    // Advances past the block and its gap: 20 bytes need 36, rounded up to 40. Even an empty block
    // gets an address of its own, which the maps keyed by address rely on.
    const std::uint32_t address = std::exchange(m_next_pool_block, round_up(m_next_pool_block + size + RED_ZONE, 8));
    low_memory::open(address, size);
    std::copy(content.begin(), content.end(), pointer_to<std::uint8_t>(address));
    return pointer_to<void>(address);
}

void* fake_firmware::lend(const bytes& content, memory_type type) {
    void* const block = keep(content);
    // This entry is what makes the block the stub's to free; FreePool of a block from keep() alone
    // is a failure.
    pools[block] = {type, static_cast<std::uint32_t>(content.size())};
    ++map_key;
    return block;
}

std::uint64_t fake_firmware::bytes_in_pages() const {
    std::uint64_t total = 0;
    for (const auto& [start, end] : pages)
        total += end - start;
    return total;
}

// Cuts the allocated blocks out of each range afresh on every call, so freed pages rejoin their
// neighbours without further work.
std::vector<efi_memory_descriptor> fake_firmware::memory_map() const {
    std::vector<efi_memory_descriptor> map;
    for (const efi_memory_descriptor& range : ranges) {
        // Everything below `next` is already in the map. A block from 0x3000 to 0x5000 in a range
        // from 0x1000 to 0x9000 gives 2 free pages, 2 of loader data and 4 free.
        std::uint64_t next = range.physical_start;
        const auto add_up_to = [&](std::uint64_t end, memory_type type) {
            // Skips the empty piece before a block that starts at `next`.
            if (end > next)
                map.push_back({type, next, 0, (end - next) / EFI_PAGE_SIZE, range.attribute});
            next = end;
        };
        for (auto block = pages.lower_bound(next); block != pages.lower_bound(end_of(range)); ++block) {
            add_up_to(block->first, range.type);
            add_up_to(block->second, memory_type::loader_data);
        }
        add_up_to(end_of(range), range.type);
    }
    return map;
}

} // namespace orvex::test

// The functions that the image takes from its assembly and its payload.
namespace orvex {

std::uint32_t read_cpsr() {
    return test::active->cpsr;
}

std::uint32_t read_sctlr() {
    return test::active->sctlr;
}

std::uint32_t read_hsctlr() {
    // HSCTLR can be read just in Hyp mode, so the stub must check the mode in CPSR first.
    EXPECT_TRUE(is_hyp_mode(test::active->cpsr)) << "an undefined instruction in this mode";
    return test::active->hsctlr;
}

std::uint32_t read_id_mmfr0() {
    return test::active->id_mmfr0;
}

std::uint32_t kernel_unpacked_size() {
    return test::active->kernel_size;
}

std::uint32_t kernel_bss_size() {
    return test::active->kernel_bss;
}

void uefi_handover_entry(std::uint32_t kernel_address, std::uint32_t tree_address, std::uint32_t tree_size) {
    // Stored before the throw, so a test can check the arguments once boot() has returned.
    test::active->handover = {kernel_address, tree_address, tree_size};
    throw test::kernel_entered{};
}

} // namespace orvex
