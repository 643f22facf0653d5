#include "uefi_stub/file_loader.h"

#include "uefi_stub/console.h"
#include "uefi_stub/load_options.h"
#include "uefi_stub/pages.h"
#include "uefi_stub/volume.h"

#include <algorithm>
#include <cstring>

namespace orvex {
namespace {

// The files so far. The block has just as many pages as their total needs.
struct loaded_files {
    std::uint32_t preferred_max_address;
    std::uint32_t max_address;
    page_block block{};
    std::uint32_t total = 0;
};

// The place to unwrap load options that a firmware passes in a form of its own. None that we know of does.
void adjust_load_options_noop(const void** /*options*/, std::uint32_t* /*size*/) {}

// Finds the next `option` that has something behind it, inside a word or past a NUL too, and copies the name there.
// Returns the number of units consumed; 0 if there is no such option.
std::size_t next_file_name_in_options(byte_view options, std::u16string_view option, file_name& name) {
    const std::size_t count = options.size() / sizeof(char16_t);
    const auto place_of = [options](std::size_t index) { return &options[index * sizeof(char16_t)]; };
    const auto unit_at = [&](std::size_t index) { return static_cast<char16_t>(load_le16(place_of(index))); };

    std::size_t next = option.size();
    while (next < count &&
           std::memcmp(place_of(next - option.size()), option.data(), option.size() * sizeof(char16_t)) != 0)
        ++next;
    if (next >= count)
        return 0;
    while (next < count && (unit_at(next) == '/' || unit_at(next) == '\\'))
        ++next;

    std::size_t length = 0;
    while (next < count && length < name.size() - 1) {
        const char16_t unit = unit_at(next++);
        if (unit == '\0' || unit == ' ' || unit == '\n')
            break;
        name[length++] = unit;
    }
    name[length] = 0;
    return next;
}

efi_status open_in_root(const open_file& root, file_name& name, open_file& file) {
    std::replace(name.begin(), name.end(), u'/', u'\\');
    efi_file_protocol* opened = nullptr;
    const efi_status status = root->open(root.get(), &opened, name.data(), EFI_FILE_MODE_READ, 0);
    if (status == EFI_SUCCESS)
        file.adopt(opened);
    else
        log_message(LEVEL_ERROR "ERROR: Failed to open file: %ls\n", name.data());
    return status;
}

efi_status make_room(loaded_files& files, std::uint64_t file_size) {
    if (file_size > UINT32_MAX - files.total)
        return EFI_OUT_OF_RESOURCES;
    const std::uint32_t new_total = files.total + static_cast<std::uint32_t>(file_size);
    if (page_count(new_total) == page_count(files.total))
        return EFI_SUCCESS;

    std::uint32_t address = 0;
    efi_status status = EFI_OUT_OF_RESOURCES;
    if (files.preferred_max_address < files.max_address)
        status = alloc_pages_below(new_total, address, files.preferred_max_address);
    if (status == EFI_OUT_OF_RESOURCES)
        status = alloc_pages_below(new_total, address, files.max_address);
    if (status != EFI_SUCCESS)
        return status;

    std::copy_n(files.block.data(), files.total, pointer_to<std::uint8_t>(address));
    files.block.adopt(address, new_total);
    return EFI_SUCCESS;
}

efi_status read_all(const open_file& file, byte_span destination) {
    while (!destination.empty()) {
        auto size = static_cast<efi_uintn>(destination.size());
        if (const auto status = file->read(file.get(), &size, destination.data()); status != EFI_SUCCESS)
            return status;
        if (size == 0 || size > destination.size())
            return EFI_LOAD_ERROR;
        destination = destination.subspan(size);
    }
    return EFI_SUCCESS;
}

// `info` comes with the file's name, and is then filled by the firmware.
efi_status append_file(const efi_loaded_image_protocol& image, efi_file_info& info, loaded_files& files) {
    open_file root;
    if (const auto status = open_volume_for_name(image, info.file_name, root); status != EFI_SUCCESS)
        return status;
    open_file file;
    if (const auto status = open_in_root(root, info.file_name, file); status != EFI_SUCCESS)
        return status;

    efi_uintn info_size = sizeof info;
    if (const auto status = file->get_info(file.get(), &EFI_FILE_INFO_ID, &info_size, &info); status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to get file info\n");
        return status;
    }
    if (const auto status = make_room(files, info.file_size); status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to allocate memory for files\n");
        return status;
    }
    const auto size = static_cast<std::uint32_t>(info.file_size);
    if (const auto status = read_all(file, {files.block.data() + files.total, size}); status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to read file\n");
        return status;
    }
    files.total += size;
    return EFI_SUCCESS;
}

} // namespace

efi_status load_files_from_option(const efi_loaded_image_protocol& image, std::u16string_view option,
                                  std::uint32_t preferred_max_address, std::uint32_t max_address,
                                  std::uint32_t* address, std::uint32_t* size) {
    if (address == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;

    const void* options = image.load_options;
    std::uint32_t options_size = image.load_options_size;
    adjust_load_options_noop(&options, &options_size);
    byte_view remaining = load_option_units(options, options_size);

    loaded_files files{preferred_max_address, max_address};
    efi_file_info info{};
    while (const std::size_t consumed = next_file_name_in_options(remaining, option, info.file_name)) {
        remaining = remaining.subspan(consumed * sizeof(char16_t));
        if (const auto status = append_file(image, info, files); status != EFI_SUCCESS)
            return status;
    }
    *address = files.block.hand_to_caller();
    *size = files.total;
    return files.total == 0 ? EFI_NOT_READY : EFI_SUCCESS;
}

} // namespace orvex
