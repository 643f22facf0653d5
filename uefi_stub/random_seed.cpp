#include "uefi_stub/random_seed.h"

#include "support/wipe.h"
#include "uefi/rng.h"
#include "uefi_stub/console.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/pool_block.h"

#include <algorithm>

namespace orvex {
namespace {

constexpr std::uint32_t FRESH_SEED_SIZE = 32;
constexpr std::uint32_t LARGEST_EARLIER_SEED = 512;
constexpr const char16_t* SEED_VARIABLE = u"RandomSeed";

struct seed_sources {
    efi_rng_protocol* generator; // may be null
    efi_uintn variable_size;
    byte_span earlier; // empty unless an earlier table's bytes are taken

    std::uint64_t table_size() const {
        return std::uint64_t{variable_size} + sizeof(seed_table) + (generator != nullptr ? FRESH_SEED_SIZE : 0) +
               earlier.size();
    }
};

// The room for the bytes of the next source.
byte_span room_in(seed_table& table, std::size_t size) {
    return {bytes_behind(&table) + table.seed_size, size};
}

efi_status append_fresh_bytes(seed_table& table, efi_rng_protocol& generator) {
    const byte_span room = room_in(table, FRESH_SEED_SIZE);
    efi_status status = generator.get_rng(&generator, &EFI_RNG_ALGORITHM_RAW, FRESH_SEED_SIZE, room.data());
    if (status == EFI_UNSUPPORTED)
        status = generator.get_rng(&generator, nullptr, FRESH_SEED_SIZE, room.data());
    if (status == EFI_SUCCESS)
        table.seed_size += FRESH_SEED_SIZE;
    else
        wipe(room);
    return status;
}

// A seed that cannot be deleted would serve the next boot as well, and so must not serve this one.
efi_status append_variable(seed_table& table, efi_uintn size) {
    const byte_span room = room_in(table, size);
    efi_status status = runtime_services().get_variable(SEED_VARIABLE, &SEED_TABLE_GUID, nullptr, &size, room.data());
    if (status == EFI_SUCCESS)
        status = runtime_services().set_variable(SEED_VARIABLE, &SEED_TABLE_GUID, 0, 0, nullptr);
    if (status == EFI_SUCCESS)
        table.seed_size += size;
    else
        wipe(room);
    return status;
}

efi_status fill_and_install(seed_table& table, const seed_sources& sources) {
    table.seed_size = 0;
    efi_status status = EFI_SUCCESS;
    if (sources.generator != nullptr)
        status = append_fresh_bytes(table, *sources.generator);
    if (sources.variable_size != 0)
        status = append_variable(table, sources.variable_size);
    if (table.seed_size == 0)
        return status != EFI_SUCCESS ? status : EFI_NOT_FOUND;

    std::copy(sources.earlier.begin(), sources.earlier.end(), room_in(table, sources.earlier.size()).begin());
    table.seed_size += static_cast<std::uint32_t>(sources.earlier.size());
    return install_configuration_table(SEED_TABLE_GUID, &table);
}

efi_status install_new_table(const seed_sources& sources) {
    pool_block<seed_table> table;
    if (const auto status = table.allocate(memory_type::acpi_reclaim, sources.table_size()); status != EFI_SUCCESS) {
        log_message(LEVEL_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
        return status;
    }
    if (const auto status = fill_and_install(*table, sources); status != EFI_SUCCESS) {
        wipe({reinterpret_cast<std::uint8_t*>(table.get()), static_cast<std::size_t>(sources.table_size())});
        log_message(LEVEL_WARNING "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n");
        return status;
    }
    table.hand_to_kernel();
    return EFI_SUCCESS;
}

} // namespace

efi_status install_random_seed_table() {
    seed_sources sources{};
    const efi_status generator_status = locate_protocol(EFI_RNG_PROTOCOL_GUID, sources.generator);
    (void)runtime_services().get_variable(SEED_VARIABLE, &SEED_TABLE_GUID, nullptr, &sources.variable_size, nullptr);
    if (generator_status != EFI_SUCCESS && sources.variable_size == 0)
        return generator_status;

    auto* const earlier = static_cast<seed_table*>(lookup_config_table(SEED_TABLE_GUID));
    if (earlier != nullptr && earlier->seed_size <= LARGEST_EARLIER_SEED)
        sources.earlier = {bytes_behind(earlier), earlier->seed_size};

    if (const auto status = install_new_table(sources); status != EFI_SUCCESS) {
        if (earlier != nullptr)
            log_message(LEVEL_WARNING "WARNING: Retaining bootloader-supplied seed only");
        return status;
    }
    if (!sources.earlier.empty()) {
        wipe(sources.earlier);
        (void)boot_services().free_pool(earlier);
    }
    return EFI_SUCCESS;
}

efi_status read_rng_bytes(std::uint32_t size, std::uint8_t* buffer) {
    efi_rng_protocol* generator = nullptr;
    if (const auto status = locate_protocol(EFI_RNG_PROTOCOL_GUID, generator); status != EFI_SUCCESS)
        return status;
    return generator->get_rng(generator, nullptr, size, buffer);
}

} // namespace orvex
