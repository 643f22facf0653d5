#include "uefi_stub/graphics_request.h"

#include "support/char_class.h"
#include "support/parse_unsigned.h"
#include "support/text.h"
#include "uefi/graphics.h"

namespace orvex {
namespace {

bool take_decimal(const char*& text, std::uint32_t& value) {
    if (!is_of_class(*text, CHAR_DIGIT))
        return false;
    value = static_cast<std::uint32_t>(parse_unsigned(text, 10));
    return true;
}

bool take_geometry(const char*& text, graphics_mode_request& request) {
    request = {request_kind::geometry, 0, 0, ANY_PIXEL_FORMAT, ANY_DEPTH};
    if (!take_decimal(text, request.mode_or_width) || !take_prefix(text, "x") || !take_decimal(text, request.height))
        return false;
    if (!take_prefix(text, "-"))
        return true;

    std::uint32_t depth = ANY_DEPTH;
    if (take_prefix(text, "rgb"))
        request.pixel_format = EFI_PIXEL_RGB;
    else if (take_prefix(text, "bgr"))
        request.pixel_format = EFI_PIXEL_BGR;
    else if (!take_decimal(text, depth))
        return false;
    request.depth = static_cast<std::uint8_t>(depth);
    return true;
}

// False if the item is invalid, which may leave `request` half changed.
bool read_item(const char* text, graphics_mode_request& request) {
    if (take_prefix(text, "mode=")) {
        request.kind = request_kind::mode_number;
        request.mode_or_width = static_cast<std::uint32_t>(parse_unsigned(text, DETECT_BASE));
    } else if (take_prefix(text, "auto")) {
        request.kind = request_kind::largest;
    } else if (take_prefix(text, "list")) {
        request.kind = request_kind::list;
    } else if (!take_geometry(text, request)) {
        return false;
    }
    return is_end_of_item(text);
}

} // namespace

graphics_mode_request graphics_request{};

void parse_graphics_request(const char* items) {
    for (; *items != '\0'; items = next_item(items)) {
        if (graphics_mode_request changed = graphics_request; read_item(items, changed))
            graphics_request = changed;
    }
}

} // namespace orvex
