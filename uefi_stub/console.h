// Messages on the firmware's console. Not to be used once boot services have ended.
#pragma once

#include "uefi/base.h"

// A format may begin with one of these. One without a level is always shown, and gets no prefix.
#define LEVEL_ERROR "\0013"
#define LEVEL_WARNING "\0014"
#define LEVEL_INFO "\0016"
#define LEVEL_DEBUG "\0017"

namespace orvex {

constexpr std::int32_t QUIET_LOG_LEVEL = 4;
constexpr std::int32_t DEFAULT_LOG_LEVEL = 7;
constexpr std::int32_t DEBUG_LOG_LEVEL = 10;

// Only messages of a lower level are shown.
extern std::int32_t console_log_level;

efi_status console_write_utf16(const char16_t* text);

// A line feed gets a carriage return before it; a byte that is not valid UTF-8 is shown as Latin-1.
void console_write_utf8(const char* text);

// Formats as uefi_stub/format.h says. Returns the length shown; 0 if filtered out; -1 if cut at 255 bytes.
std::int32_t log_message(const char* format, ...);

} // namespace orvex
