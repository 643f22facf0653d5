#include "uefi_stub/volume.h"

#include "support/bytes.h"
#include "uefi_stub/console.h"
#include "uefi_stub/pool_block.h"

#include <algorithm>
#include <cstring>

namespace orvex {
namespace {

efi_status open_root(efi_simple_file_system_protocol& file_system, open_file& root) {
    efi_file_protocol* opened = nullptr;
    const efi_status status = file_system.open_volume(&file_system, &opened);
    if (status == EFI_SUCCESS)
        root.adopt(opened);
    else
        log_message(LEVEL_ERROR "ERROR: Failed to open volume\n");
    return status;
}

bool copy_file_path(const efi_device_path& node, file_name& name) {
    if (node.type != EFI_MEDIA_DEVICE_PATH || node.sub_type != EFI_MEDIA_FILE_PATH_NODE || node.length < sizeof node)
        return false;
    const std::size_t units = std::min((node.length - sizeof node) / sizeof(char16_t), name.size() - 1);
    std::memcpy(name.data(), bytes_behind(&node), units * sizeof(char16_t));
    name[units] = 0;
    return true;
}

efi_status open_volume_by_device_path(file_name& name, open_file& root) {
    if (text_to_path_protocol == nullptr &&
        locate_protocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, text_to_path_protocol) != EFI_SUCCESS)
        return EFI_UNSUPPORTED;

    const pool_block path(text_to_path_protocol->convert_text_to_device_path(name.data()));
    const efi_device_path* node = path.get();
    efi_simple_file_system_protocol* file_system = nullptr;
    if (node == nullptr ||
        locate_protocol_on_path(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, node, file_system) != EFI_SUCCESS)
        return EFI_NOT_FOUND;

    if (!copy_file_path(*node, name)) {
        log_message(LEVEL_WARNING "WARNING: Unexpected device path node type: (%x, %x)\n", node->type, node->sub_type);
        return EFI_LOAD_ERROR;
    }
    return open_root(*file_system, root);
}

efi_status open_own_volume(const efi_loaded_image_protocol& image, open_file& root) {
    efi_simple_file_system_protocol* fs_proto = nullptr;
    if (const auto status = handle_protocol(image.device_handle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, fs_proto);
        status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to handle fs_proto\n");
        return status;
    }
    return open_root(*fs_proto, root);
}

} // namespace

efi_device_path_from_text_protocol* text_to_path_protocol = nullptr;

efi_status open_volume_for_name(const efi_loaded_image_protocol& image, file_name& name, open_file& root) {
    const efi_status status = open_volume_by_device_path(name, root);
    return status == EFI_UNSUPPORTED || status == EFI_NOT_FOUND ? open_own_volume(image, root) : status;
}

} // namespace orvex
