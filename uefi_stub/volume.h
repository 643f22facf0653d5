// Finding the volume that holds a named file.
#pragma once

#include "uefi/file.h"
#include "uefi/loaded_image.h"

namespace orvex {

// Owns an open file or directory.
class open_file {
public:
    open_file() = default;
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;

    ~open_file() {
        if (m_file != nullptr)
            (void)m_file->close(m_file);
    }

    // Only while it owns none.
    void adopt(efi_file_protocol* file) { m_file = file; }

    efi_file_protocol* get() const { return m_file; }
    efi_file_protocol* operator->() const { return m_file; }

private:
    efi_file_protocol* m_file = nullptr;
};

// Always ends in a NUL.
using file_name = decltype(efi_file_info::file_name);

// Null until the firmware has been found to have it.
extern efi_device_path_from_text_protocol* text_to_path_protocol;

// If `name` is the text of a device path that leads to a file system, opens that one and leaves only the file's path
// in `name`. Otherwise opens the volume that the image came from. Prints its own errors.
efi_status open_volume_for_name(const efi_loaded_image_protocol& image, file_name& name, open_file& root);

} // namespace orvex
