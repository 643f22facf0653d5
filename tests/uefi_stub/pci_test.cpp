/*
 * Checks that DMA through PCI bridges is stopped. `quiesce_pci_bridges` first disconnects the
 * drivers of devices beyond bus 0, VGA excepted, and afterwards clears the bus-master bit in the
 * command word of each bridge. Fake devices register with a fake firmware, whose records of
 * disconnects, writes and messages are compared, also with one call made to fail.
 */
#include "uefi_stub/pci.h"

#include "tests/uefi_stub/fake_devices.h"

namespace orvex::test {
namespace {

using testing::ElementsAre;

constexpr std::uint16_t BRIDGE = 0x0604;
constexpr std::uint16_t NETWORK = 0x0200;

using pci = stub_test;

TEST_F(pci, drivers_behind_bridges_go_first_and_then_every_bridge_stops_mastering) {
    fake_pci_device root_bridge(firmware, 0, BRIDGE);
    fake_pci_device on_bus_0(firmware, 0, NETWORK);
    fake_pci_device inner_bridge(firmware, 1, BRIDGE);
    // Mastering is already off here, so only two writes are expected for three bridges.
    fake_pci_device closed_bridge(firmware, 0, BRIDGE, 0x0003);
    fake_pci_device vga(firmware, 1, 0x0300);
    fake_pci_device other_display(firmware, 2, 0x0380);
    firmware.before_call = [&](const std::string& call) {
        // At every disconnect the root bridge must still have its initial 0x0147; 0x0143 is the
        // same word without bit 2, bus mastering.
        EXPECT_TRUE(call != "DisconnectController" || root_bridge.command == 0x0147) << "its bridge is already closed";
    };
    quiesce_pci_bridges();

    EXPECT_THAT(firmware.disconnected, ElementsAre(&inner_bridge, &other_display));
    EXPECT_EQ(root_bridge.command, 0x0143);
    EXPECT_EQ(inner_bridge.command, 0x0143);
    EXPECT_EQ(firmware.count("Pci.Write"), 2);
    EXPECT_TRUE(firmware.pools.empty());
}

TEST(pci_failures, are_reported_and_one_bridge_does_not_keep_the_next_open) {
    const struct {
        std::string call;
        std::size_t nth;
        efi_status injected;
        std::string messages;
        // 0x0147 here means that the run ended before any bridge was closed. If only the first
        // bridge fails, the second still goes to 0x0143.
        std::uint16_t second_command = 0x0147;
    } cases[]{
        {"LocateHandle", 1, EFI_NOT_FOUND, ""},
        {"LocateHandle", 1, EFI_DEVICE_ERROR, lines({"ERROR: Failed to locate PCI I/O handles'"})},
        {"AllocatePool", 1, EFI_DEVICE_ERROR, lines({"ERROR: Failed to allocate memory for 'pci_handle'"})},
        {"LocateHandle", 2, EFI_NOT_FOUND, lines({"ERROR: Failed to locate PCI I/O handles'"})},
        {"Pci.Read", 2, EFI_DEVICE_ERROR, "", 0x0143},
        {"Pci.Write", 1, EFI_DEVICE_ERROR, lines({"ERROR: Failed to disable PCI busmastering"}), 0x0143},
    };
    for (const auto& [call, nth, injected, messages, second_command] : cases) {
        fake_firmware firmware;
        fake_pci_device first(firmware, 0, BRIDGE);
        fake_pci_device second(firmware, 0, BRIDGE);
        firmware.fail(call, injected, nth);
        quiesce_pci_bridges();
        EXPECT_EQ(firmware.console, messages);
        EXPECT_EQ(first.command, 0x0147);
        EXPECT_EQ(second.command, second_command);
        EXPECT_TRUE(firmware.pools.empty());
    }
}

} // namespace
} // namespace orvex::test
