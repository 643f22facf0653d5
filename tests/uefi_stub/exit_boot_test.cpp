/*
 * Tests the last steps before the kernel starts: reading the memory map, giving runtime regions
 * virtual addresses and leaving boot services. The tests set the fake firmware's ranges, or change
 * them from its before_call hook while the stub is exiting, then boot. They judge the result by
 * the map record installed for the kernel, the map given to the firmware and the number of exit
 * attempts.
 */
#include "support/address.h"
#include "tests/common/trees.h"
#include "tests/uefi_stub/fake_firmware.h"
#include "uefi_stub/memory_map.h"

namespace orvex::test {
namespace {

using testing::EndsWith;

class exit_boot : public stub_test {
protected:
    // Null when the table is not installed, so virtual_starts() may be called only after a boot
    // that left it in place.
    memory_map_record* kernels_map() const {
        return static_cast<memory_map_record*>(firmware.table(HANDOVER_MEMORY_MAP_TABLE_GUID));
    }

    // Of the descriptors below and above the RAM, which are the ones that the test has put there.
    std::vector<std::uint64_t> virtual_starts() const {
        std::vector<std::uint64_t> starts;
        for (const efi_memory_descriptor& region : memory_descriptors(*kernels_map())) {
            if (region.physical_start < FREE_RAM || region.physical_start >= RAM_END)
                starts.push_back(region.virtual_start);
        }
        return starts;
    }

    // As a timer of the firmware might, between the reading of the map and the first `attempts` to exit.
    void grow_map_during_exit(std::size_t attempts, std::uint32_t descriptors, std::uint64_t attribute) {
        // The numbers are captured by copy because the hook runs long after this method has
        // returned. The count includes the call in progress: with attempts at 1, the first exit
        // changes the map and the second does not.
        firmware.before_call = [=, this](const std::string& call) {
            if (call != "ExitBootServices" || firmware.count(call) > attempts)
                return;
            for (std::uint32_t i = 0; i < descriptors; ++i)
                firmware.ranges.push_back({memory_type::loader_data, 0xA000'0000 + (i << 16), 0, 1, attribute});
            // The new key alone makes the stub's map stale, even when no descriptor is added.
            ++firmware.map_key;
        };
    }

    void expect_exit_to_fail(std::size_t attempts) {
        EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
        EXPECT_EQ(firmware.count("ExitBootServices"), attempts);
        EXPECT_THAT(firmware.console,
                    EndsWith(lines({"Exiting boot services...", "ERROR: Exit boot services failed.", GAVE_UP})));
    }
};

TEST_F(exit_boot, runtime_regions_get_consecutive_addresses_in_blocks_of_64_kib_or_2_mib) {
    firmware.ranges.resize(1);
    firmware.ranges.insert(firmware.ranges.end(),
                           {runtime_range(0x8000'0000, 0x10), runtime_range(0x8020'1000, 3), free_range(0x1000, 0x1000),
                            runtime_range(0x9000'0000, 0x200), runtime_range(0x9040'0000, 0x100),
                            runtime_range(0x9FF0'F000, 1), runtime_range(0xA000'0000, 0x1FF),
                            runtime_range(0xA060'1000, 0x400)});
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    // Addresses start at 0x20000000, and each region starts a new 64 KiB block but keeps its
    // offset in it: 0x80201000 follows 64 KiB and gets 0x20011000. A region of 2 MiB or more on a
    // 2 MiB boundary goes to the next such boundary, so 0x90000000 gets 0x20200000. The last one
    // is 4 MiB long but not aligned, so it gets 0x20711000 by the 64 KiB rule.
    EXPECT_THAT(virtual_starts(), testing::ElementsAre(0x2000'0000, 0x2001'1000, 0, 0x2020'0000, 0x2040'0000,
                                                       0x2050'F000, 0x2051'0000, 0x2071'1000));
    bytes runtime_descriptors;
    for (const efi_memory_descriptor& region : memory_descriptors(*kernels_map())) {
        if (region.virtual_start != 0)
            runtime_descriptors = runtime_descriptors + bytes_at(address_of(&region), DESCRIPTOR_SIZE);
    }
    // The firmware must get the same runtime descriptors as the kernel, in the same order, and
    // none of the others.
    EXPECT_EQ(firmware.virtual_map, runtime_descriptors);
    EXPECT_EQ(firmware.pools.at(kernels_map()).type, memory_type::acpi_reclaim);
}

TEST_F(exit_boot, the_kernel_still_starts_when_the_firmware_refuses_the_virtual_map) {
    firmware.ranges.push_back(free_range(0x1000, 0x1000));
    firmware.fail("SetVirtualAddressMap", EFI_UNSUPPORTED);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    // The two runtime regions are marked with the highest value, while the free one keeps its 0.
    EXPECT_THAT(virtual_starts(), testing::ElementsAre(UINT64_MAX, UINT64_MAX, 0));
}

TEST_F(exit_boot, a_stale_map_is_read_again_and_the_kernel_gets_the_second_reading) {
    grow_map_during_exit(1, 1, EFI_MEMORY_RUNTIME);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    // The third address belongs to the region added during the first exit, so it can come only
    // from the second reading.
    EXPECT_THAT(virtual_starts(), testing::ElementsAre(0x2000'1000, 0x2001'0000, 0x2002'0000));
    EXPECT_EQ(firmware.virtual_map->size(), 3 * DESCRIPTOR_SIZE);
    const auto size = property_of(pointer_to<void>(firmware.handover->tree), "/chosen", "orvex,uefi-mmap-size");
    EXPECT_EQ(load_be32(size.value().data()), kernels_map()->map_size);
}

TEST_F(exit_boot, there_is_no_third_attempt) {
    grow_map_during_exit(2, 0, 0);
    expect_exit_to_fail(2);
    EXPECT_NE(kernels_map(), nullptr);
}

TEST_F(exit_boot, the_record_has_room_for_32_more_descriptors) {
    grow_map_during_exit(1, 32, 0);
    EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
}

TEST_F(exit_boot, there_is_no_second_attempt_with_more_runtime_regions_than_their_buffer_holds) {
    // Twenty descriptors fit the record, which has room for 32 more, so it is the runtime buffer
    // that stops the boot.
    grow_map_during_exit(1, 20, EFI_MEMORY_RUNTIME);
    expect_exit_to_fail(1);
}

TEST_F(exit_boot, a_map_that_outgrows_its_record_fails_the_exit) {
    grow_map_during_exit(1, 33, 0);
    expect_exit_to_fail(1);
}

TEST_F(exit_boot, runtime_regions_that_outgrow_their_buffer_fail_the_exit_and_the_table_is_taken_back) {
    firmware.before_call = [this](const std::string&) {
        // Acts at the first firmware call after the message, before the map is read for the exit;
        // the size check keeps it from acting twice.
        if (firmware.console.ends_with("Exiting boot services...\n") && firmware.ranges.size() < 10)
            firmware.ranges.resize(10, runtime_range(0xA000'0000, 1));
    };
    expect_exit_to_fail(0);
    EXPECT_EQ(kernels_map(), nullptr);
}

} // namespace
} // namespace orvex::test
