// The optional protocols of the fake firmware. Each installs itself on a handle that is its own address.
#pragma once

#include "tests/uefi_stub/fake_firmware.h"
#include "uefi/file.h"
#include "uefi/graphics.h"
#include "uefi/measurement.h"
#include "uefi/pci.h"
#include "uefi/rng.h"

namespace orvex::test {

struct fake_initrd_provider : efi_load_file2_protocol {
    fake_initrd_provider(fake_firmware& firmware, bytes ram_disk);

    bytes content;
    std::optional<efi_uintn> size_claimed_after_loading;
};

// Gives bytes of the value RAW or DEFAULT, by the algorithm asked for.
struct fake_rng : efi_rng_protocol {
    static constexpr std::uint8_t RAW = 0x11;
    static constexpr std::uint8_t DEFAULT = 0x22;

    explicit fake_rng(fake_firmware& firmware);
};

struct fake_display : efi_graphics_output_protocol {
    // Starts in mode 0.
    fake_display(fake_firmware& firmware, std::vector<efi_graphics_mode_information> all_modes,
                 bool shows_console = false);

    std::vector<efi_graphics_mode_information> modes;
    efi_graphics_output_mode state;
};

efi_graphics_mode_information graphics_mode(std::uint32_t width, std::uint32_t height,
                                            std::int32_t format = EFI_PIXEL_BGR, efi_pixel_bitmask masks = {});

struct fake_pci_device : efi_pci_io_protocol {
    fake_pci_device(fake_firmware& firmware, efi_uintn bus_number, std::uint16_t class_word,
                    std::uint16_t command_word = 0x0147);

    efi_uintn bus;
    std::uint16_t kind;
    std::uint16_t command;
};

// A TPM or a confidential-computing module, by the GUID it is installed under.
struct fake_measurer : efi_cc_measurement_protocol {
    struct measurement {
        bytes data;
        bytes event;
    };

    fake_measurer(fake_firmware& firmware, const efi_guid& guid);

    // Offers a log of this format, at an odd address.
    void set_log(std::uint32_t format, const std::vector<bytes>& events);

    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> logs; // first and last event, by format
    std::vector<measurement> measurements;
};

// Events of a log with two algorithms: 4, with 20 bytes, and 11, with 32.
bytes log_header_event();
bytes agile_event(const std::string& data, std::uint32_t type = 1, std::uint8_t second_algorithm = 11);
bytes old_style_event(const bytes& data, std::uint32_t type = 1);

} // namespace orvex::test
