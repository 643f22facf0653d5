// The raw road runs this on ARMv4, and the libfdt that we link is built for ARMv5TE. fdt_next_tag and
// fdt_getprop_by_offset keep within ARMv4; fdt_check_header and fdt_num_mem_rsv do not.

#include "support/tree_check.h"

#include "support/address.h"

#include <libfdt.h>

#include <cstring>

namespace orvex {
namespace {

constexpr std::uint32_t TREE_ALIGNMENT = 8;

// libfdt would refuse a misaligned tree too, but with an instruction that ARMv4 lacks. It reads the header whatever
// size that states, and loads the tags as words wherever they lie.
bool has_safe_header(const void* tree) {
    return address_of(tree) % TREE_ALIGNMENT == 0 && fdt_magic(tree) == FDT_MAGIC &&
           fdt_totalsize(tree) >= sizeof(fdt_header) && fdt_off_dt_struct(tree) % FDT_TAGSIZE == 0;
}

bool is_safe_property(const void* tree, int offset) {
    // A negative length wraps round in libfdt's test of the bounds. Even the name's offset may then lie outside the
    // tree, so the name is asked for afterwards.
    int length = 0;
    const void* const value = fdt_getprop_by_offset(tree, offset, nullptr, &length);
    if (length < 0)
        return false;

    const char* name = nullptr;
    if (fdt_getprop_by_offset(tree, offset, &name, nullptr) == nullptr || std::strcmp(name, "device_type") != 0)
        return true;
    return std::memchr(value, '\0', static_cast<std::size_t>(length)) != nullptr;
}

} // namespace

bool is_safe_to_read(const void* tree) {
    if (!has_safe_header(tree))
        return false;

    // An error also reads as FDT_END, and no walk of libfdt's goes beyond either.
    for (int offset = 0, next = 0;; offset = next) {
        const std::uint32_t tag = fdt_next_tag(tree, offset, &next);
        if (tag == FDT_END)
            return true;
        if (tag == FDT_PROP && !is_safe_property(tree, offset))
            return false;
    }
}

} // namespace orvex
