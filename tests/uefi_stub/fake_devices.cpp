/*
 * Provides the devices that tests plug into the fake firmware. Each constructor fills the protocol
 * structure that its class derives from with the functions above it and installs the object as
 * both handle and interface. Those functions cast self back to the fake to reach its data, so they
 * work only on these objects. Most begin by announcing the call by name, which lets a test count
 * it or make it fail before it has any effect. The functions at the end build the event logs for
 * fake_measurer.
 */
#include "tests/uefi_stub/fake_devices.h"

#include "support/address.h"

namespace orvex::test {
namespace {

const bytes PROVIDER_NODE{4,    3,    20,   0,    0x27, 0xE4, 0x68, 0x55, 0xFC, 0x68,
                          0x3D, 0x4F, 0xAC, 0x74, 0xCA, 0x55, 0x52, 0x31, 0xCC, 0x68};

efi_status load_ram_disk(efi_load_file2_protocol* self, const efi_device_path* rest, bool boot_policy, efi_uintn* size,
                         void* buffer) {
    BEGIN_FIRMWARE_CALL("LoadFile");
    // What remains of the path must be its end node, so nothing may follow the provider's own
    // node.
    EXPECT_TRUE(rest->type == 0x7F && rest->sub_type == 0xFF && !boot_policy);
    const auto& provider = *static_cast<fake_initrd_provider*>(self);
    // Stores the needed size and keeps the caller's room in one step. For 10 bytes of content, a
    // call without a buffer fails but leaves 10 in size, and a second call with that much room
    // succeeds.
    const efi_uintn room = std::exchange(*size, static_cast<efi_uintn>(provider.content.size()));
    if (buffer == nullptr || room < *size)
        return EFI_BUFFER_TOO_SMALL;
    // The whole content is copied in any case; only the size reported afterwards can be made to
    // differ.
    std::copy(provider.content.begin(), provider.content.end(), static_cast<std::uint8_t*>(buffer));
    *size = provider.size_claimed_after_loading.value_or(*size);
    return EFI_SUCCESS;
}

// Even a call that fails leaves its bytes behind.
efi_status give_random_bytes(efi_rng_protocol*, const efi_guid* algorithm, efi_uintn size, std::uint8_t* buffer) {
    // The fill value records whether the caller named an algorithm or passed null.
    std::fill_n(buffer, size, algorithm != nullptr ? fake_rng::RAW : fake_rng::DEFAULT);
    BEGIN_FIRMWARE_CALL("GetRNG");
    return EFI_SUCCESS;
}

efi_status describe_mode(efi_graphics_output_protocol* self, std::uint32_t number, efi_uintn* size,
                         efi_graphics_mode_information** info) {
    // The size can be taken before info points anywhere, because sizeof does not evaluate its
    // operand, and the buffer is then made from it.
    BEGIN_FIRMWARE_CALL("QueryMode");
    *size = sizeof **info;
    *info = static_cast<efi_graphics_mode_information*>(fake_firmware::current().lend(bytes(*size)));
    **info = static_cast<fake_display*>(self)->modes.at(number);
    return EFI_SUCCESS;
}

efi_status switch_mode(efi_graphics_output_protocol* self, std::uint32_t number) {
    BEGIN_FIRMWARE_CALL("SetMode");
    self->mode->mode = number;
    // Points into the modes vector, which must therefore not grow or move while the display is in
    // use.
    self->mode->info = &static_cast<fake_display*>(self)->modes.at(number);
    return EFI_SUCCESS;
}

// Returns a reference so that reads and writes share one check and one choice of register. A write
// changes the fake itself, where the test can see it afterwards.
std::uint16_t& pci_register(efi_pci_io_protocol* self, std::uint32_t width, std::uint32_t offset, efi_uintn count) {
    EXPECT_TRUE(width == 1 && count == 1 && (offset == 0x04 || offset == 0x0A));
    auto& device = *static_cast<fake_pci_device*>(self);
    return offset == 0x04 ? device.command : device.kind;
}

efi_status read_pci(efi_pci_io_protocol* self, std::uint32_t width, std::uint32_t offset, efi_uintn count, void* to) {
    BEGIN_FIRMWARE_CALL("Pci.Read");
    *static_cast<std::uint16_t*>(to) = pci_register(self, width, offset, count);
    return EFI_SUCCESS;
}

efi_status write_pci(efi_pci_io_protocol* self, std::uint32_t width, std::uint32_t offset, efi_uintn count,
                     void* from) {
    BEGIN_FIRMWARE_CALL("Pci.Write");
    pci_register(self, width, offset, count) = *static_cast<std::uint16_t*>(from);
    return EFI_SUCCESS;
}

efi_status locate_pci(efi_pci_io_protocol* self, efi_uintn* segment, efi_uintn* bus, efi_uintn* device,
                      efi_uintn* function) {
    // Only the bus differs between devices; the other three numbers are 1 for all of them.
    BEGIN_FIRMWARE_CALL("GetLocation");
    *bus = static_cast<fake_pci_device*>(self)->bus;
    *segment = *device = *function = 1;
    return EFI_SUCCESS;
}

// The cc protocol begins with the plain measurement protocol, so a pointer to that part is also a
// pointer to the whole, from which the cast down to the fake is valid. One class can thus serve
// under either GUID.
fake_measurer& measurer_of(efi_measurement_protocol* self) {
    return *static_cast<fake_measurer*>(reinterpret_cast<efi_cc_measurement_protocol*>(self));
}

efi_status give_log(efi_measurement_protocol* self, std::uint32_t format, std::uint64_t* first, std::uint64_t* last,
                    std::uint8_t* truncated) {
    BEGIN_FIRMWARE_CALL("GetEventLog");
    if (!measurer_of(self).logs.contains(format))
        return EFI_INVALID_PARAMETER;
    std::tie(*first, *last) = measurer_of(self).logs[format];
    *truncated = 0;
    return EFI_SUCCESS;
}

efi_status measure(efi_measurement_protocol* self, std::uint64_t flags, std::uint64_t data, std::uint64_t size,
                   const efi_measurement_event* event) {
    BEGIN_FIRMWARE_CALL("HashLogExtendEvent");
    EXPECT_EQ(flags, 0);
    // Keeps the bytes of the data and the event, not their addresses, so the record outlives the
    // caller's buffers.
    measurer_of(self).measurements.push_back(
        {bytes_at(static_cast<std::uint32_t>(data), size), bytes_at(address_of(event), event->size)});
    return EFI_SUCCESS;
}

efi_status map_register(efi_cc_measurement_protocol*, std::uint32_t pcr, std::uint32_t* index) {
    // The offset keeps the index apart from the register number: 9 becomes 109, so a caller that
    // skips the mapping is noticed.
    BEGIN_FIRMWARE_CALL("MapPcrToMrIndex");
    *index = pcr + 100;
    return EFI_SUCCESS;
}

} // namespace

fake_initrd_provider::fake_initrd_provider(fake_firmware& firmware, bytes ram_disk)
    : efi_load_file2_protocol{load_ram_disk}, content(std::move(ram_disk)) {
    firmware.install_protocol(this, EFI_LOAD_FILE2_PROTOCOL_GUID, this);
    firmware.device_paths.emplace_back(PROVIDER_NODE, this);
}

fake_rng::fake_rng(fake_firmware& firmware) : efi_rng_protocol{{}, give_random_bytes} {
    firmware.install_protocol(this, EFI_RNG_PROTOCOL_GUID, this);
}

// The protocol part holds the address of state, so a display must not be copied or moved. The
// modes have to be declared before state, whose initializer reads their size and data.
fake_display::fake_display(fake_firmware& firmware, std::vector<efi_graphics_mode_information> all_modes,
                           bool shows_console)
    : efi_graphics_output_protocol{describe_mode, switch_mode, {}, &state},
      modes(std::move(all_modes)), state{static_cast<std::uint32_t>(modes.size()), 0, modes.data(), sizeof modes[0],
                                         0x3000'0000} {
    firmware.install_protocol(this, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, this);
    if (shows_console)
        firmware.install_protocol(this, CONSOLE_OUTPUT_MARKER_GUID, nullptr);
}

efi_graphics_mode_information graphics_mode(std::uint32_t width, std::uint32_t height, std::int32_t format,
                                            efi_pixel_bitmask masks) {
    // The scan line is 16 pixels longer than the visible width, 816 for 800, so code that confuses
    // the two gives wrong results.
    return {0, width, height, format, masks, width + 16};
}

fake_pci_device::fake_pci_device(fake_firmware& firmware, efi_uintn bus_number, std::uint16_t class_word,
                                 std::uint16_t command_word)
    : efi_pci_io_protocol{{}, read_pci, write_pci, {}, locate_pci}, bus(bus_number), kind(class_word),
      command(command_word) {
    firmware.install_protocol(this, EFI_PCI_IO_PROTOCOL_GUID, this);
}

fake_measurer::fake_measurer(fake_firmware& firmware, const efi_guid& guid)
    : efi_cc_measurement_protocol{{{}, give_log, measure}, map_register} {
    firmware.install_protocol(this, guid, this);
}

// Needs at least one event, because the address of the last is found by counting back from the
// end. The spare byte in front shifts the events off the start of the block: for events of 32 and
// 60 bytes the log has 93, the first is at start + 1 and the last at start + 33.
void fake_measurer::set_log(std::uint32_t format, const std::vector<bytes>& events) {
    bytes log(1);
    for (const bytes& event : events)
        log = log + event;
    const std::uint32_t start = address_of(fake_firmware::current().keep(log));
    logs[format] = {start + 1, start + log.size() - events.back().size()};
}

// The fixed part takes 4 + 4 + 20 + 4 = 32 bytes, with a digest of zeros.
bytes old_style_event(const bytes& data, std::uint32_t type) {
    return le32(0) + le32(type) + bytes(20) + le32(static_cast<std::uint32_t>(data.size())) + data;
}

bytes log_header_event() {
    return old_style_event(bytes_of("Spec ID Event03") + bytes(9) + le32(2) + bytes{4, 0, 20, 0, 11, 0, 32, 0, 0}, 3);
}

// Carries a digest of 20 bytes and one of 32, the sizes that log_header_event() lists for
// algorithms 4 and 11. Another second_algorithm gives an event that the header does not describe.
bytes agile_event(const std::string& data, std::uint32_t type, std::uint8_t second_algorithm) {
    return le32(9) + le32(type) + le32(2) + bytes{4, 0} + bytes(20, 0xD1) + bytes{second_algorithm, 0} +
           bytes(32, 0xD2) + le32(static_cast<std::uint32_t>(data.size())) + bytes_of(data);
}

} // namespace orvex::test
