/*
 * Serves files from the maps of a fake_volume and turns text into device paths. open_root creates
 * a fake_file for the root, open_file creates more from it, and reads look up the content by name
 * in the volume each time. convert_text puts DISK_NODE before names on another disk, which
 * LocateDevicePath then resolves to the volume registered under that node. Calls pass through
 * begin_call, so tests can count and fail them.
 */
#include "tests/uefi_stub/fake_volume.h"

namespace orvex::test {
namespace {

const bytes DISK_NODE{1, 4, 5, 0, 0x42}; // of an odd length, so that the next is misaligned
const bytes END_NODE{0x7F, 0xFF, 4, 0};

// The root directory too. It lives on the host's heap, so the sanitizer reports any use after Close.
struct fake_file : efi_file_protocol {
    // The empty braces leave members that the fake does not serve null. The volume is held by
    // reference and must outlive its files.
    fake_file(fake_volume& home, std::u16string file_name)
        : efi_file_protocol{0, open_file, close_file, {}, read_file, {}, get_file_info}, volume(home),
          name(std::move(file_name)) {
        ++fake_firmware::current().open_files;
    }

    static fake_file& of(efi_file_protocol* self) { return *static_cast<fake_file*>(self); }

    static efi_status open_file(efi_file_protocol* self, efi_file_protocol** file, const char16_t* wanted,
                                std::uint64_t mode, std::uint64_t) {
        // Noted before a failure can be injected, so `opened` lists failed attempts too.
        of(self).volume.opened.emplace_back(wanted);
        BEGIN_FIRMWARE_CALL("Open");
        EXPECT_EQ(mode, 1);
        if (!of(self).volume.files.contains(wanted))
            return EFI_NOT_FOUND;
        *file = new fake_file(of(self).volume, wanted);
        return EFI_SUCCESS;
    }

    static efi_status close_file(efi_file_protocol* self) {
        // Deleted before begin_call, so the file is gone even when Close reports an injected
        // failure.
        delete &of(self);
        --fake_firmware::current().open_files;
        return fake_firmware::current().begin_call("Close").value_or(EFI_SUCCESS);
    }

    static efi_status read_file(efi_file_protocol* self, efi_uintn* size, void* buffer) {
        BEGIN_FIRMWARE_CALL("Read");
        fake_file& file = of(self);
        const byte_view rest = byte_view(file.volume.files.at(file.name)).subspan(file.position);
        *size = std::min({*size, static_cast<efi_uintn>(rest.size()), file.volume.largest_read});
        std::copy_n(rest.begin(), *size, static_cast<std::uint8_t*>(buffer));
        // Advances by the bytes really copied, before any false claim is added. With largest_read
        // at 4, a 10-byte file reads as 4, 4, 2 and then 0 bytes.
        file.position += *size;
        *size += file.volume.extra_bytes_claimed;
        return EFI_SUCCESS;
    }

    static efi_status get_file_info(efi_file_protocol* self, const efi_guid*, efi_uintn* size, void* buffer) {
        BEGIN_FIRMWARE_CALL("GetInfo");
        const fake_file& file = of(self);
        EXPECT_EQ(*size, 592);
        auto& info = *static_cast<efi_file_info*>(buffer);
        // Leaves the name without a terminator.
        info.file_name.fill(u'?');
        // A claimed size changes just what GetInfo says; Read still follows the real content.
        const auto claimed = file.volume.claimed_sizes.find(file.name);
        info.file_size =
            claimed != file.volume.claimed_sizes.end() ? claimed->second : file.volume.files.at(file.name).size();
        return EFI_SUCCESS;
    }

    fake_volume& volume;
    std::u16string name;
    std::size_t position = 0;
};

efi_status open_root(efi_simple_file_system_protocol* self, efi_file_protocol** root) {
    BEGIN_FIRMWARE_CALL("OpenVolume");
    *root = new fake_file(*static_cast<fake_volume*>(self), u"");
    return EFI_SUCCESS;
}

efi_device_path* convert_text(const char16_t* text) {
    // This call returns no status, so any injected failure becomes null.
    if (fake_firmware::current().begin_call("ConvertTextToDevicePath"))
        return nullptr;
    std::u16string name = text;
    const bool is_on_disk = name.starts_with(u"disk:");
    name.erase(0, is_on_disk ? 5 : 0);

    // Counts the 4-byte header and the terminator: "a.img" gives 4 + 2 * 6 = 16.
    const std::size_t length = 4 + 2 * (name.size() + 1);
    const bytes file_node = bytes{4, 4, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)} +
                            utf16(name) + bytes(2) + END_NODE;
    // A replacement in last_node stands for the end node as well, so it must bring its own.
    const bytes path = is_on_disk ? DISK_NODE + fake_path_converter::last_node.value_or(file_node) : file_node;
    // Lent, so the stub has to free the path.
    return static_cast<efi_device_path*>(fake_firmware::current().lend(path));
}

} // namespace

fake_volume::fake_volume(fake_firmware& firmware, role which) : efi_simple_file_system_protocol{0, open_root} {
    firmware.install_protocol(this, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, this);
    if (which == role::own_device)
        firmware.image.device_handle = this;
    else
        firmware.device_paths.emplace_back(DISK_NODE, this);
}

fake_path_converter::fake_path_converter(fake_firmware& firmware)
    : efi_device_path_from_text_protocol{{}, convert_text} {
    // last_node is shared by all converters, so a test sets it after construction.
    last_node.reset();
    firmware.install_protocol(this, EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, this);
}

} // namespace orvex::test
