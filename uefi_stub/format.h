// A bounded printf for %d %i %u %o %x %X %p %c %s, with flags, width, precision and the qualifiers hh, h, l and ll.
//
// "l" takes 32 bits with an integer, and UTF-16 with %c and %s. UTF-16 comes out as UTF-8; its precision counts bytes,
// and no character is ever split. Any other conversion ends the output.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace orvex {

// Stores at most `size` bytes, the last of them a NUL. Returns the length that the whole output would have had.
std::int32_t format_to_buffer(char* buffer, std::uint32_t size, const char* format, std::va_list arguments);

std::int32_t format_string(char* buffer, std::uint32_t size, const char* format, ...);

} // namespace orvex
