/*
 * Checks the random seed table for the kernel, which `install_random_seed_table` joins from the
 * firmware's generator, a stored variable and a table installed earlier. Each source has its own
 * byte value, so the order of the parts can be read off the result. `machine` sets up the chosen
 * sources before a failure is armed and the call is made. The fake keeps the content of freed
 * blocks, which shows whether a seed was wiped before its memory was given back.
 */
#include "uefi_stub/random_seed.h"

#include "tests/uefi_stub/fake_devices.h"
#include "uefi_stub/kernel_tables.h"

namespace orvex::test {
namespace {

const bytes FRESH(32, fake_rng::RAW);
const bytes STORED(16, 0x33);

bytes earlier_seed(std::size_t size) {
    return bytes(size, 0x44);
}

bytes table_of(const bytes& seed) {
    return le32(static_cast<std::uint32_t>(seed.size())) + seed;
}

struct machine {
    machine(bool has_rng, bool has_variable, std::optional<std::size_t> earlier_size) {
        if (has_rng)
            rng.emplace(firmware);
        if (has_variable)
            firmware.variables[u"RandomSeed"] = {SEED_TABLE_GUID, STORED};
        if (earlier_size) {
            earlier = firmware.lend(table_of(earlier_seed(*earlier_size)));
            firmware.install_table(SEED_TABLE_GUID, earlier);
        }
    }

    fake_firmware firmware;
    std::optional<fake_rng> rng;
    void* earlier = nullptr;
};

TEST(random_seed, joins_its_sources_in_order_and_leaves_no_copy_of_what_it_took_or_dropped) {
    // An earlier seed of 512 bytes is still joined, while one of 513 or 0 is left out.
    // EFI_UNSUPPORTED leads to a second request with the default algorithm, whereas a device error
    // gives up the generator.
    const struct {
        bool has_rng, has_variable;
        std::optional<std::size_t> earlier_size;
        bytes seed;
        // Bytes reserved for a source that then gave nothing: 32 for the generator, 16 for the
        // variable.
        std::size_t spare = 0;
        std::string failing = {};
        efi_status injected = EFI_DEVICE_ERROR;
    } cases[]{
        {true, false, {}, FRESH},
        {true, true, 512, FRESH + STORED + earlier_seed(512)},
        {true, false, 513, FRESH},
        {true, false, 0, FRESH},
        {false, true, 40, STORED + earlier_seed(40)},
        {true, false, {}, bytes(32, fake_rng::DEFAULT), 0, "GetRNG", EFI_UNSUPPORTED},
        {true, true, {}, STORED, 32, "GetRNG"},
        {true, true, 8, FRESH + earlier_seed(8), 16, "SetVariable"},
    };
    for (const auto& [has_rng, has_variable, earlier_size, seed, spare, failing, injected] : cases) {
        machine test(has_rng, has_variable, earlier_size);
        fake_firmware& firmware = test.firmware;
        firmware.fail(failing, injected);
        ASSERT_EQ(install_random_seed_table(), EFI_SUCCESS);

        bytes table = firmware.table_content(SEED_TABLE_GUID);
        // Spare bytes may hold the fake's fill or zeros from a wipe. Both are made equal here, so
        // any other byte, such as a piece of seed, still fails the comparison.
        std::replace(table.end() - static_cast<std::ptrdiff_t>(spare), table.end(), 0xCD, 0); // never written
        EXPECT_EQ(table, table_of(seed) + bytes(spare));
        EXPECT_EQ(firmware.pools.at(firmware.table(SEED_TABLE_GUID)).type, memory_type::acpi_reclaim);
        // The variable is deleted when its seed is taken; if that fails, the seed is not used
        // either.
        EXPECT_EQ(firmware.variables.empty(), failing != "SetVariable");
        EXPECT_EQ(firmware.console, "");
        // An earlier seed is joined last, so the last byte tells whether it was taken. Its old
        // block is then freed with the length kept and the seed zeroed.
        if (seed.back() == 0x44)
            EXPECT_EQ(firmware.freed_pools.at(test.earlier), table_of(bytes(*earlier_size)));
        else
            EXPECT_TRUE(firmware.freed_pools.empty());
    }
}

TEST(random_seed, on_failure_wipes_its_block_and_leaves_an_earlier_table_as_it_was) {
    const std::string no_seed = lines({"WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable"});
    const struct {
        bool has_rng, has_variable;
        std::string failing, warning;
        std::size_t freed;
    } cases[]{
        {true, true, "AllocatePool", lines({"WARNING: Failed to allocate memory for RNG seed."}), 0},
        {true, false, "GetRNG", no_seed, 1},
        {false, true, "SetVariable", no_seed, 1},
        {true, true, "InstallConfigurationTable", no_seed, 1},
        {false, false, "LocateProtocol", "", 0},
    };
    for (const auto& [has_rng, has_variable, failing, warning, freed] : cases) {
        for (const bool has_earlier : {false, true}) {
            SCOPED_TRACE(failing);
            machine test(has_rng, has_variable, has_earlier ? std::optional{40} : std::nullopt);
            test.firmware.fail(failing, EFI_DEVICE_ERROR);
            EXPECT_EQ(install_random_seed_table(), EFI_DEVICE_ERROR);

            // The extra message needs both an earlier table and a warning; with neither generator
            // nor variable the call fails silently.
            const bool retains = has_earlier && !warning.empty();
            EXPECT_EQ(test.firmware.console,
                      warning + (retains ? "EFI stub: WARNING: Retaining bootloader-supplied seed only" : ""));
            EXPECT_EQ(test.firmware.table_content(SEED_TABLE_GUID), has_earlier ? table_of(earlier_seed(40)) : bytes{});
            EXPECT_EQ(test.firmware.freed_pools.size(), freed);
            // The content is as it was at the time of the free, so the block must already have
            // been zeroed.
            for (const auto& [block, content] : test.firmware.freed_pools)
                EXPECT_EQ(content, bytes(content.size()));
        }
    }
}

TEST(read_rng_bytes, uses_the_default_algorithm_if_there_is_a_generator) {
    fake_firmware firmware;
    bytes buffer(5);
    EXPECT_EQ(read_rng_bytes(5, buffer.data()), EFI_NOT_FOUND);
    const fake_rng rng(firmware);
    EXPECT_EQ(read_rng_bytes(5, buffer.data()), EFI_SUCCESS);
    EXPECT_EQ(buffer, bytes(5, fake_rng::DEFAULT));
}

} // namespace
} // namespace orvex::test
