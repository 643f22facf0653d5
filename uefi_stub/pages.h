// Whole pages of loader data. Sizes are in bytes; one that rounds up to 4 GiB is refused with EFI_OUT_OF_RESOURCES.
// An address is stored only on success.
#pragma once

#include "support/address.h"
#include "uefi/memory.h"

#include <utility>

namespace orvex {

constexpr std::uint32_t ANY_ADDRESS = 0xFFFF'FFFF;

constexpr std::uint32_t page_count(std::uint32_t size) {
    return static_cast<std::uint32_t>(round_up<std::uint64_t>(size, EFI_PAGE_SIZE) / EFI_PAGE_SIZE);
}

efi_status alloc_pages_below(std::uint32_t size, std::uint32_t& address, std::uint32_t highest_address);

efi_status alloc_pages_at(std::uint32_t size, std::uint32_t address);

// Takes the first free range in the order of the firmware's map, which need not be sorted, that holds the pages
// below 4 GiB. EFI_NOT_FOUND if there is none. `alignment` is a power of two.
efi_status alloc_lowest_fit(std::uint32_t size, std::uint32_t alignment, std::uint32_t& address,
                            std::uint32_t lowest_address);

// A size of 0 does nothing.
void release_pages(std::uint32_t size, std::uint32_t address);

// Owns pages. Whoever leaves boot services must first give up every block it still owns.
class page_block {
public:
    page_block() = default;
    page_block(const page_block&) = delete;
    page_block& operator=(const page_block&) = delete;
    ~page_block() { release_pages(m_size, m_address); }

    // Releases what it held, and owns these pages instead.
    void adopt(std::uint32_t address, std::uint32_t size) {
        release_pages(std::exchange(m_size, size), std::exchange(m_address, address));
    }

    efi_status allocate_below(std::uint32_t size, std::uint32_t highest_address) {
        std::uint32_t address = 0;
        const efi_status status = alloc_pages_below(size, address, highest_address);
        if (status == EFI_SUCCESS)
            adopt(address, size);
        return status;
    }

    std::uint32_t address() const { return m_address; }
    std::uint32_t size() const { return m_size; }
    std::uint8_t* data() const { return pointer_to<std::uint8_t>(m_address); }

    [[nodiscard]] std::uint32_t hand_to_caller() {
        m_size = 0;
        return m_address;
    }
    void hand_to_kernel() { m_size = 0; }

private:
    std::uint32_t m_address = 0;
    std::uint32_t m_size = 0;
};

} // namespace orvex
