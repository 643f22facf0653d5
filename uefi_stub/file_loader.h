#pragma once

#include "uefi/loaded_image.h"

#include <string_view>

namespace orvex {

// Loads the file named after each occurrence of `option` in the raw load options, one behind the other, into pages
// that the caller then owns. They lie below `preferred_max_address` if there is room, and else below `max_address`.
//
// EFI_NOT_READY, with address and size 0, when that comes to no byte. A failure to load has been printed, has left
// nothing allocated and has not touched the two results.
efi_status load_files_from_option(const efi_loaded_image_protocol& image, std::u16string_view option,
                                  std::uint32_t preferred_max_address, std::uint32_t max_address,
                                  std::uint32_t* address, std::uint32_t* size);

} // namespace orvex
