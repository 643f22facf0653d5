#pragma once

#include "support/bytes.h"
#include "uefi/memory.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex {

// The descriptors of a record, for a range-based loop.
class memory_descriptors {
public:
    struct iterator {
        std::uint8_t* place;
        std::uint32_t stride;

        efi_memory_descriptor& operator*() const { return *reinterpret_cast<efi_memory_descriptor*>(place); }
        void operator++() { place += stride; }
        bool operator==(const iterator&) const = default;
    };

    explicit memory_descriptors(memory_map_record& record)
        : m_begin{bytes_behind(&record), record.descriptor_size}, m_count(record.map_size / record.descriptor_size) {}

    iterator begin() const { return m_begin; }
    iterator end() const { return {m_begin.place + m_count * m_begin.stride, m_begin.stride}; }

private:
    iterator m_begin;
    std::uint32_t m_count;
};

struct memory_map_shape {
    efi_uintn map_size;
    efi_uintn descriptor_size;
    std::uint32_t descriptor_version;
};

// Asks how large the map is now.
efi_status probe_memory_map(memory_map_shape& shape);

// Reads the map into a new pool block, which the caller then owns. With `install` it is also the kernel's table.
efi_status fetch_memory_map(memory_map_record*& record, bool install);

// Reads the map into a record that exists, and allocates nothing.
efi_status read_memory_map(memory_map_record& record);

} // namespace orvex
