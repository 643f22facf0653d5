// File systems for the fake firmware.
#pragma once

#include "tests/uefi_stub/fake_firmware.h"
#include "uefi/file.h"

namespace orvex::test {

// Serves the image's own device, or the one that the device-path text "disk:" leads to.
struct fake_volume : efi_simple_file_system_protocol {
    enum class role {
        own_device,
        other_disk,
    };

    explicit fake_volume(fake_firmware& firmware, role which = role::own_device);

    std::map<std::u16string, bytes> files;
    std::vector<std::u16string> opened; // every name asked for

    // Ways to misbehave.
    std::map<std::u16string, std::uint64_t> claimed_sizes;
    efi_uintn largest_read = UINT32_MAX;
    efi_uintn extra_bytes_claimed = 0;
};

// Turns "disk:NAME" into the other disk's node and a file-path node, and any other text into a file-path node alone.
struct fake_path_converter : efi_device_path_from_text_protocol {
    explicit fake_path_converter(fake_firmware& firmware);

    // If set, what follows the disk's node in place of the file-path node.
    static inline std::optional<bytes> last_node;
};

} // namespace orvex::test
