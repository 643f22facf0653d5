// What the two libraries expect of a hosted C library, besides the routines in support/string.cpp.

#include "boot/halt.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// libfdt comes built with the stack protector. There is no entropy this early, so the guard is made of the bytes
// that end a text. It is a constant because libfdt runs before the zero-initialised area is cleared.
extern const std::uint32_t __stack_chk_guard = 0x000A'0DFF;

[[noreturn]] void __stack_chk_fail() {
    orvex::report_buffer_overflow();
}

// liblzma falls back on these when it is given no allocator, which we never do.
void* malloc(std::size_t /*size*/) {
    return nullptr;
}

void free(void* /*block*/) {}

} // extern "C"
