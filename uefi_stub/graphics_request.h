// What "video=efifb:" asks for.
#pragma once

#include <cstdint>

namespace orvex {

enum class request_kind : std::uint32_t {
    none,
    mode_number, // "mode=N"
    geometry,    // "WxH", then perhaps "-rgb", "-bgr" or "-DEPTH"
    largest,     // "auto"
    list,        // "list"
};

constexpr std::int32_t ANY_PIXEL_FORMAT = -1;
constexpr std::uint8_t ANY_DEPTH = 0;

struct graphics_mode_request {
    request_kind kind;
    std::uint32_t mode_or_width;
    std::uint32_t height;
    std::int32_t pixel_format;
    std::uint8_t depth;

    bool operator==(const graphics_mode_request&) const = default;
};

extern graphics_mode_request graphics_request;

// Of the comma-separated items, the last valid one decides. The others are skipped without a word.
void parse_graphics_request(const char* items);

} // namespace orvex
