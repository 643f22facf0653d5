/*
 * Runs the page allocators, the reservation of the kernel's region, the copying of an image and
 * the setting of memory attributes against a fake firmware. A test lays out free memory in
 * `ranges`, may arm a refusal with `fail`, makes the call, and then compares the status and the
 * address with the fake's own records of pages, pools, calls and console text. The tests with a
 * table of cases build a new fake for each row, while some fixture tests let earlier allocations
 * stand because the next round depends on them.
 */
#include "tests/uefi_stub/fake_firmware.h"
#include "uefi_stub/image_pages.h"
#include "uefi_stub/kernel_region.h"
#include "uefi_stub/pages.h"

namespace orvex::test {
namespace {

using testing::ElementsAre;
using testing::Pair;

constexpr std::uint32_t PAGE = 0x1000;
constexpr std::uint32_t MIB = 0x10'0000;
// No page starts at 1, so an address that still reads 1 was not written.
constexpr std::uint32_t UNTOUCHED = 1;

using pages = stub_test;

TEST_F(pages, end_at_or_below_the_highest_address_and_are_released_by_the_same_size) {
    // The limit names the last byte that may be used. With FREE_RAM + MIB - 1 the block may end at
    // FREE_RAM + MIB; one byte less cuts off that whole page, so the end drops by 0x1000.
    for (const auto& [highest, end] :
         std::map<std::uint32_t, std::uint32_t>{{ANY_ADDRESS, RAM_END},
                                                {FREE_RAM + MIB - 1, FREE_RAM + MIB},
                                                {FREE_RAM + MIB - 2, FREE_RAM + MIB - PAGE}}) {
        std::uint32_t address = 0;
        ASSERT_EQ(alloc_pages_below(PAGE + 1, address, highest), EFI_SUCCESS);
        EXPECT_THAT(firmware.pages, ElementsAre(Pair(end - 2 * PAGE, end)));
        release_pages(PAGE + 1, address);
        EXPECT_TRUE(firmware.pages.empty());
    }
}

TEST_F(pages, a_size_or_a_limit_that_would_wrap_is_refused_without_asking_the_firmware) {
    std::uint32_t address = UNTOUCHED;
    // Rounding 0xFFFF'F001 up to whole pages gives 4 GiB, which is 0 in 32 bits.
    EXPECT_EQ(alloc_pages_below(0xFFFF'F001, address, ANY_ADDRESS), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(alloc_lowest_fit(0xFFFF'F001, PAGE, address, 0), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(alloc_pages_below(1, address, PAGE - 2), EFI_OUT_OF_RESOURCES);
    release_pages(0, FREE_RAM);
    EXPECT_EQ(address, UNTOUCHED);
    EXPECT_TRUE(firmware.calls.empty());
}

TEST(alloc_lowest_fit, takes_the_first_range_in_map_order_that_holds_the_pages_below_4_gib) {
    // Second in the map, this is taken whenever `first` will not do. It lies below the ranges at
    // 0x2000'0000, so the first row shows that map order counts and not the lower address.
    const efi_memory_descriptor fallback = free_range(0x1000'0000, MIB);
    // Each row asks for two pages. Five pages from 0x2000'1000 end at 0x2000'6000, so a block
    // aligned to 0x2000'4000 just fits; with four pages it would overrun by one, and the fallback
    // is used. A lowest address of 0x100'0001 is rounded up to 0x100'1000.
    const struct {
        const char* what;
        efi_memory_descriptor first;
        std::uint32_t alignment, lowest, address;
    } cases[]{
        {"higher, but first", free_range(0x2000'0000, 2 * PAGE), 1, 0, 0x2000'0000},
        {"at address 0", free_range(0, MIB), MIB, 0, 0},
        {"too small", free_range(0x2000'0000, PAGE), 0, 0, 0x1000'0000},
        {"not free", runtime_range(0x2000'0000, 16), 0, 0, 0x1000'0000},
        {"hot-pluggable", free_range(0x2000'0000, MIB, 1 << 20), 0, 0, 0x1000'0000},
        {"just fits when aligned", free_range(0x2000'1000, 5 * PAGE), 4 * PAGE, 0, 0x2000'4000},
        {"no longer fits when aligned", free_range(0x2000'1000, 4 * PAGE), 4 * PAGE, 0, 0x1000'0000},
        {"lowest address inside", free_range(0x100'0000, MIB), 0, 0x100'0001, 0x100'1000},
        {"lowest address above", free_range(0x100'0000, MIB), 0, 0x200'0000, 0x1000'0000},
        {"above 4 GiB", free_range(0x1'2000'0000, MIB), 0, 0, 0x1000'0000},
        {"across 4 GiB", free_range(0xFFFF'F000, MIB), 0, 0, 0x1000'0000},
        {"up to 4 GiB", free_range(0xFFFF'E000, MIB), 0, 0, 0xFFFF'E000},
    };
    for (const auto& [what, first, alignment, lowest, expected] : cases) {
        fake_firmware firmware;
        firmware.ranges = {first, fallback};
        std::uint32_t address = UNTOUCHED;
        EXPECT_EQ(alloc_lowest_fit(PAGE + 1, alignment, address, lowest), EFI_SUCCESS) << what;
        EXPECT_EQ(address, expected) << what;
        // The sum is made in 64 bits because a block at 0xFFFF'E000 ends at exactly 4 GiB, which
        // would wrap to 0.
        EXPECT_THAT(firmware.pages, ElementsAre(Pair(expected, std::uint64_t{expected} + 2 * PAGE))) << what;
        EXPECT_TRUE(firmware.pools.empty());
    }
}

TEST_F(pages, a_range_that_the_firmware_refuses_is_passed_over) {
    firmware.ranges = {free_range(MIB, PAGE), free_range(2 * MIB, PAGE)};
    std::uint32_t address = 0;
    // One refusal is armed per round, and it hits the range at 1 MiB. The first round then gets 2
    // MiB; in the second that page is already taken, so nothing is left and `address` keeps its
    // old value.
    for (const efi_status expected : {EFI_SUCCESS, EFI_NOT_FOUND}) {
        firmware.fail("AllocatePages", EFI_DEVICE_ERROR);
        EXPECT_EQ(alloc_lowest_fit(1, 0, address, 0), expected);
        EXPECT_EQ(address, 2 * MIB);
    }
}

TEST(kernel_region, lies_just_above_a_2_mib_boundary_and_the_rest_goes_back) {
    // The region starts 0x3000 above the boundary. Free memory from 0x4000'3000 can therefore
    // still use 0x4000'0000, but from 0x4000'4000 it has to move up to 0x4020'0000. The last row's
    // range ends at exactly 4 GiB.
    const struct {
        std::uint32_t free_start, base;
    } cases[]{{0x4000'0000, 0x4000'0000},
              {0x4000'3000, 0x4000'0000},
              {0x4000'4000, 0x4020'0000},
              {0x401F'F000, 0x4020'0000},
              {0xFDE0'0000, 0xFDE0'0000}};
    for (const auto& [free_start, base] : cases) {
        fake_firmware firmware;
        firmware.ranges = {free_range(free_start, 34 * MIB)};
        kernel_region region{};
        ASSERT_EQ(reserve_kernel_region(region), EFI_SUCCESS);
        EXPECT_EQ(region.image_addr, base + 0x8000);
        EXPECT_THAT(firmware.pages, ElementsAre(Pair(base + 0x3000, base + 0x3000 + 32 * MIB)));
        const std::string moved = "Free memory starts at " + hex(free_start) + ", setting kernel_base to " + hex(base);
        EXPECT_EQ(firmware.console, base > free_start ? lines({moved}) : "");
    }
}

TEST(kernel_region, is_refused_without_34_mib_or_for_a_kernel_that_outgrows_it) {
    // The image begins 0x5000 into the region, at 0x8000 against 0x3000, and its size plus the
    // zeroed area must fit in what follows.
    constexpr std::uint32_t ROOM = 32 * MIB - 0x5000;
    // 5 + UINT32_MAX is 4 in 32 bits, so the third row is refused only if the sum cannot wrap.
    const struct {
        std::uint32_t free, size, bss;
        efi_status status;
    } cases[]{
        {34 * MIB, ROOM - 5, 5, EFI_SUCCESS},
        {34 * MIB, ROOM - 5, 6, EFI_OUT_OF_RESOURCES},
        {34 * MIB, 5, UINT32_MAX, EFI_OUT_OF_RESOURCES},
        {34 * MIB - PAGE, 5, 5, EFI_NOT_FOUND},
    };
    for (const auto& [free, size, bss, status] : cases) {
        fake_firmware firmware;
        firmware.ranges = {free_range(FREE_RAM, free)};
        firmware.kernel_size = size;
        firmware.kernel_bss = bss;
        kernel_region region{};
        EXPECT_EQ(reserve_kernel_region(region), status);
        EXPECT_EQ(firmware.count("AllocatePages"), status == EFI_SUCCESS ? 1 : 0);
        EXPECT_EQ(firmware.console,
                  status == EFI_SUCCESS ? "" : lines({"ERROR: Unable to allocate memory for uncompressed kernel."}));
    }
}

TEST_F(pages, an_image_is_copied_to_the_preferred_address_or_else_to_the_first_that_fits) {
    const bytes content = sample_bytes(5000);
    // `address` is both input and output: a successful copy moves it, so the second round copies
    // from the first copy.
    std::uint32_t address = address_of(firmware.keep(content));
    EXPECT_EQ(copy_image_to_new_pages(nullptr, 5000, MIB, FREE_RAM, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(copy_image_to_new_pages(&address, 0, MIB, FREE_RAM, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(copy_image_to_new_pages(&address, 5000, 4999, FREE_RAM, 0, 0), EFI_INVALID_PARAMETER);

    // The first round occupies the preferred place, which forces the second to search with 2 MiB
    // alignment.
    for (const std::uint32_t expected : {FREE_RAM + PAGE, FREE_RAM + 2 * MIB}) {
        ASSERT_EQ(copy_image_to_new_pages(&address, 5000, MIB, FREE_RAM + PAGE, 2 * MIB, 0), EFI_SUCCESS);
        EXPECT_EQ(address, expected);
        EXPECT_EQ(bytes_at(address, 5000), content);
    }
    EXPECT_EQ(copy_image_to_new_pages(&address, 5000, MIB, FREE_RAM + PAGE, 0, RAM_END), EFI_NOT_FOUND);
    EXPECT_EQ(firmware.console, lines({"ERROR: Failed to allocate usable memory for kernel."}));
}

// The protocol's functions get only a plain `self` pointer; deriving from it lets them cast back
// to reach `found` and `changes`.
struct fake_attributes : efi_memory_attribute_protocol {
    explicit fake_attributes(std::uint64_t current) : efi_memory_attribute_protocol{get, set, clear}, found(current) {}

    static efi_status get(efi_memory_attribute_protocol* self, std::uint64_t, std::uint64_t, std::uint64_t* result) {
        BEGIN_FIRMWARE_CALL("Get");
        *result = static_cast<fake_attributes*>(self)->found;
        return EFI_SUCCESS;
    }
    static efi_status set(efi_memory_attribute_protocol* self, std::uint64_t base, std::uint64_t size,
                          std::uint64_t bits) {
        return static_cast<fake_attributes*>(self)->note("Set", base, size, bits);
    }
    static efi_status clear(efi_memory_attribute_protocol* self, std::uint64_t base, std::uint64_t size,
                            std::uint64_t bits) {
        return static_cast<fake_attributes*>(self)->note("Clear", base, size, bits);
    }
    efi_status note(const std::string& call, std::uint64_t base, std::uint64_t size, std::uint64_t bits) {
        // The macro stands before the append, so a call made to fail leaves no trace in `changes`.
        BEGIN_FIRMWARE_CALL(call);
        changes += call + " " + hex(bits) + " at " + hex(base) + "+" + hex(size) + "; ";
        return EFI_SUCCESS;
    }

    std::uint64_t found;
    std::string changes;
};

TEST(protect_image_regions, makes_code_read_only_and_only_code_executable_and_stops_at_the_first_failure) {
    const std::string read_only = "Set 0x20000 at 0x10000+0x1000; ";
    // Of the 0x3000 bytes at 0x10000 the first 0x1000 are code. 0x20000 is the read-only bit and
    // 0x4000 the execute-never bit: the data is changed only if that bit is missing, the code only
    // if it is present. A protocol that cannot be located causes no warning.
    const struct {
        std::uint64_t found;
        std::string failing;
        std::size_t nth;
        std::string changes, warning = {};
    } cases[]{
        {0, "", 0, read_only + "Set 0x4000 at 0x11000+0x2000; "},
        {0x4000, "", 0, read_only + "Clear 0x4000 at 0x10000+0x1000; "},
        {0, "LocateProtocol", 1, ""},
        {0, "Get", 1, "", "Failed to retrieve memory attributes for image region: 0x80000007"},
        {0, "Set", 1, "", "Failed to remap code region read-only"},
        {0, "Set", 2, read_only, "Failed to remap data region non-executable"},
        {0x4000, "Clear", 1, read_only, "Failed to remap code region executable"},
    };
    for (const auto& [found, failing, nth, changes, warning] : cases) {
        fake_firmware firmware;
        fake_attributes attributes(found);
        firmware.install_protocol(&attributes, EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, &attributes);
        firmware.fail(failing, EFI_DEVICE_ERROR, nth);
        protect_image_regions(0x10000, 0x3000, 0x1000);
        EXPECT_EQ(attributes.changes, changes);
        EXPECT_EQ(firmware.console, warning.empty() ? "" : lines({"WARNING: " + warning}));
    }
}

} // namespace
} // namespace orvex::test
