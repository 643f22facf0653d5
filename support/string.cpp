// The C byte and string routines that our code, the compiler and the two libraries call. Callers declare them with
// <cstring>. None makes a misaligned access.

#include <cstddef>
#include <cstdint>

namespace {

using byte = unsigned char;

// Bytes compare unsigned, so 0x80 sorts above 'z' even where char is signed.
int compare(byte left, byte right) {
    if (left == right)
        return 0;
    return left < right ? -1 : 1;
}

} // namespace

extern "C" {

// Copying a block onto itself is allowed and free: the decoder does that with the whole kernel (boot/xz_block.cpp).
void* memcpy(void* destination, const void* source, std::size_t size) {
    if (destination == source)
        return destination;
    auto* to = static_cast<byte*>(destination);
    const auto* from = static_cast<const byte*>(source);
    while (size-- != 0)
        *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
    auto* to = static_cast<byte*>(destination);
    const auto* from = static_cast<const byte*>(source);
    // With overlapping blocks a byte must be read before it is overwritten, so the copy runs
    // upwards when the destination lies lower and downwards when it lies higher. The addresses are
    // compared as integers, as the order of pointers into different objects is unspecified.
    if (reinterpret_cast<std::uintptr_t>(to) <= reinterpret_cast<std::uintptr_t>(from)) {
        while (size-- != 0)
            *to++ = *from++;
    } else {
        // The test lowers `size` before the body uses it, so three bytes are copied at 2, 1 and 0.
        while (size-- != 0)
            to[size] = from[size];
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t size) {
    auto* to = static_cast<byte*>(destination);
    while (size-- != 0)
        *to++ = static_cast<byte>(value);
    return destination;
}

int memcmp(const void* left, const void* right, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (const int order = compare(static_cast<const byte*>(left)[i], static_cast<const byte*>(right)[i]))
            return order;
    }
    return 0;
}

void* memchr(const void* block, int value, std::size_t size) {
    for (const auto* at = static_cast<const byte*>(block); size-- != 0; ++at) {
        // Only the low byte of `value` counts: 0x141 finds 'A'.
        if (*at == static_cast<byte>(value))
            return const_cast<byte*>(at);
    }
    return nullptr;
}

std::size_t strnlen(const char* text, std::size_t limit) {
    std::size_t length = 0;
    // The limit is tested first, so text[limit] is never read and the text may lack a NUL.
    while (length < limit && text[length] != '\0')
        ++length;
    return length;
}

std::size_t strlen(const char* text) {
    return strnlen(text, SIZE_MAX);
}

int strncmp(const char* left, const char* right, std::size_t limit) {
    for (std::size_t i = 0; i < limit; ++i) {
        const int order = compare(static_cast<byte>(left[i]), static_cast<byte>(right[i]));
        // Equal characters that are NUL end both texts, so nothing behind them is read.
        if (order != 0 || left[i] == '\0')
            return order;
    }
    return 0;
}

int strcmp(const char* left, const char* right) {
    return strncmp(left, right, SIZE_MAX);
}

char* strrchr(const char* text, int character) {
    const char* last = nullptr;
    do {
        // The test comes before the check for the end, so looking for '\0' finds the terminator.
        if (*text == static_cast<char>(character))
            last = text;
    } while (*text++ != '\0');
    return const_cast<char*>(last);
}

char* strstr(const char* text, const char* wanted) {
    const std::size_t length = strlen(wanted);
    do {
        // An empty `wanted` matches at once. Near the end strncmp stops at the text's NUL, so it
        // does not read past it.
        if (strncmp(text, wanted, length) == 0)
            return const_cast<char*>(text);
    } while (*text++ != '\0');
    return nullptr;
}

} // extern "C"
