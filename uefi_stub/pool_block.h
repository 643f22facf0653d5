#pragma once

#include "uefi_stub/stub.h"

#include <utility>

namespace orvex {

// Owns a block of the firmware's pool. Whoever leaves boot services must first give up every block it still owns.
template <typename T>
class pool_block {
public:
    pool_block() = default;
    explicit pool_block(T* block) : m_block(block) {}
    pool_block(const pool_block&) = delete;
    pool_block& operator=(const pool_block&) = delete;

    ~pool_block() {
        if (m_block != nullptr)
            (void)boot_services().free_pool(m_block);
    }

    // A size that does not fit in 32 bits fails like any other that is too large.
    efi_status allocate(memory_type type, std::uint64_t size = sizeof(T)) {
        if (size > UINT32_MAX)
            return EFI_OUT_OF_RESOURCES;
        void* block = nullptr;
        const efi_status status = boot_services().allocate_pool(type, static_cast<efi_uintn>(size), &block);
        if (status == EFI_SUCCESS)
            m_block = static_cast<T*>(block);
        return status;
    }

    T* get() const { return m_block; }
    T* operator->() const { return m_block; }
    T& operator*() const { return *m_block; }

    [[nodiscard]] T* hand_to_caller() { return std::exchange(m_block, nullptr); }
    void hand_to_kernel() { m_block = nullptr; }

private:
    T* m_block = nullptr;
};

} // namespace orvex
