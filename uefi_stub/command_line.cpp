#include "uefi_stub/command_line.h"

#include "support/address.h"
#include "support/char_class.h"
#include "uefi_stub/console.h"
#include "uefi_stub/format.h"
#include "uefi_stub/load_options.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pool_block.h"
#include "uefi_stub/tagged_measurement.h"
#include "uefi_stub/unicode.h"

namespace orvex {
namespace {

// Its options apply when the load options are empty. The kernel does not receive it.
constexpr const char* DEFAULT_COMMAND_LINE = "";

struct line_extent {
    std::uint32_t length; // in bytes of UTF-8
    bool is_cut;
};

line_extent measure_line(byte_view units) {
    const std::uint8_t* next = units.data();
    const std::uint8_t* const end = next + units.size();
    std::uint32_t length = 0;
    std::uint32_t last_gap = 0;
    bool in_quotes = false;
    while (next != end) {
        if (next + sizeof(char16_t) == end && is_high_surrogate(load_le16(next)))
            break;
        const char32_t code = take_utf16(next);
        if (code == '\0' || code == '\n')
            break;
        in_quotes ^= code == '"';
        if (!in_quotes && utf8_length(code) == 1 && is_of_class(static_cast<char>(code), CHAR_WHITESPACE))
            last_gap = length;
        length += utf8_length(code);
        if (length > LONGEST_COMMAND_LINE)
            return {last_gap, true};
    }
    return {length, false};
}

} // namespace

char* load_options_to_utf8(const efi_loaded_image_protocol& image, std::uint32_t& size) {
    if (image.load_options != nullptr && image.load_options_size != 0)
        (void)log_tagged_measurement(address_of(image.load_options), image.load_options_size,
                                     tagged_event::load_options);

    const auto [length, is_cut] = measure_line(load_option_units(image.load_options, image.load_options_size));
    if (is_cut)
        log_message(LEVEL_ERROR "ERROR: Command line is too long: truncated to %d bytes\n", length);

    pool_block<char> line;
    if (line.allocate(memory_type::loader_data, length + 1) != EFI_SUCCESS)
        return nullptr;
    const auto written =
        static_cast<std::uint32_t>(format_string(line.get(), length + 1, "%.*ls", length, image.load_options));
    // The formatter dares not look behind a high surrogate at its limit, and so leaves out a lone one at the end.
    if (written < length)
        format_string(line.get() + written, length + 1 - written, "%lc", REPLACEMENT_CHARACTER);
    size = length + 1;
    return line.hand_to_caller();
}

efi_status read_and_parse_command_line(const efi_loaded_image_protocol& image, const char*& command_line) {
    std::uint32_t size = 0;
    pool_block line(load_options_to_utf8(image, size));
    if (line.get() == nullptr) {
        log_message(LEVEL_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
        return EFI_OUT_OF_RESOURCES;
    }

    efi_status status = *line == '\0' ? parse_boot_options(DEFAULT_COMMAND_LINE) : EFI_SUCCESS;
    if (status == EFI_SUCCESS)
        status = parse_boot_options(line.get());
    if (status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: Failed to parse options\n");
        return status;
    }
    command_line = line.hand_to_caller();
    return EFI_SUCCESS;
}

} // namespace orvex
