/*
 * Maps a fixed range of low addresses and uses the sanitizer's poisoning to control which parts
 * may be touched; the range starts out closed.
 */
#include "tests/common/low_memory.h"

#include "support/address.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <stdexcept>

namespace orvex::test {

low_memory::low_memory() {
    void* const wanted = pointer_to<void>(BASE);
    // The flag keeps an existing mapping from being replaced. A kernel that does not know it may
    // choose another address, hence the comparison.
    if (mmap(wanted, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != wanted)
        throw std::runtime_error("cannot map memory below 4 GiB");
    close(BASE, SIZE);
}

low_memory::~low_memory() {
    munmap(pointer_to<void>(BASE), SIZE);
}

void low_memory::open(std::uint32_t address, std::uint32_t size) {
    __asan_unpoison_memory_region(pointer_to<void>(address), size);
}

void low_memory::close(std::uint32_t address, std::uint32_t size) {
    __asan_poison_memory_region(pointer_to<void>(address), size);
}

} // namespace orvex::test
