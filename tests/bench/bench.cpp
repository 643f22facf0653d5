// Measures one boot of a large kernel, and fails if a figure misses its limit. Instructions are counted by the
// emulator, so the figures are the same on every machine.

#include "tests/emulator/qemu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace orvex::test {
namespace {

constexpr std::size_t KERNEL_SIZE = 15'304'232;
constexpr std::uint32_t KERNEL_ADDRESS = 0x8000;
constexpr std::uint32_t CLEAR_OF_THE_KERNEL = 0x200'0000;
constexpr std::uint32_t SUPERVISOR_MODE = 0xD3;
constexpr std::uint8_t PAINT = 0xA5;

// With `-icount shift=0` an instruction takes a nanosecond, and the timer runs at 62.5 MHz.
constexpr double INSTRUCTIONS_PER_TICK = 16;

// Real A32 code: the probe kernel, followed by a compiler for ARM that is used only as data.
bytes bench_kernel() {
    bytes kernel = read_file(project_path("build/arm/probe.bin")) +
                   read_file(project_path("build/deps/sample_code/usr/lib/gcc/arm-linux-gnueabi/12/cc1"));
    if (kernel.size() < KERNEL_SIZE)
        throw std::runtime_error("the sample code is too short");
    kernel.resize(KERNEL_SIZE);
    return kernel;
}

// Returns the instructions per unpacked byte.
double boot(qemu& machine, const image& program, std::uint32_t address) {
    machine.load(address, program.content + bytes(0x2'0000, PAINT));
    machine.start_raw(address, SUPERVISOR_MODE, 0, 0, {"-icount", "shift=0,sleep=off"});
    const std::uint32_t ticks = machine.wait_for_kernel().number("timer ticks");
    if (machine.read(KERNEL_ADDRESS, KERNEL_SIZE) != program.kernel)
        throw std::runtime_error("the kernel was unpacked wrongly");
    return ticks * INSTRUCTIONS_PER_TICK / KERNEL_SIZE;
}

template <typename iterator>
double used_from(iterator far_end, iterator near_end) {
    return static_cast<double>(near_end - std::find_if(far_end, near_end, [](auto byte) { return byte != PAINT; }));
}

bool print_figure(const char* name, int decimals, double value, double limit) {
    std::printf("%-52s %12.*f %12.0f%s\n", name, decimals, value, limit, value <= limit ? "" : "  MISSED");
    return value <= limit;
}

bool run_bench() {
    const image program = pack_image(bench_kernel());
    qemu in_place(bare_board("cortex-a15"));
    const double without_copy = boot(in_place, program, CLEAR_OF_THE_KERNEL);
    qemu moving(bare_board("cortex-a15"));
    const double with_copy = boot(moving, program, KERNEL_ADDRESS);

    // Clearing the zero-initialised area may spill into the stack's lowest bytes, so a stack that is used down to
    // those counts as having overflowed.
    const std::uint32_t spill = 12;
    const bytes stack = in_place.read(CLEAR_OF_THE_KERNEL + program["startup_stack"] + spill, 0x1000 - spill);
    const double peak_stack = stack.front() == PAINT ? used_from(stack.begin(), stack.end()) : 0x1001;
    const bytes heap = in_place.read(CLEAR_OF_THE_KERNEL + program["decompression_heap"], 0x10000);

    std::printf("%-52s %12s %12s\n", "For a kernel of 15,304,232 bytes on a Cortex-A15", "measured", "limit");
    const std::array met{
        print_figure("instructions per unpacked byte", 2, without_copy, 82),
        print_figure("more with a self-copy, in percent", 2, (with_copy / without_copy - 1) * 100, 1),
        print_figure("bytes in front of the payload", 0, program["kernel_payload"], 94'208),
        print_figure("bytes in the whole file", 0, static_cast<double>(program.content.size()), 4'460'000),
        print_figure("peak heap in bytes", 0, used_from(heap.rbegin(), heap.rend()), 0x10000),
        print_figure("peak stack in bytes", 0, peak_stack, 0x1000),
    };
    return std::all_of(met.begin(), met.end(), std::identity{});
}

} // namespace
} // namespace orvex::test

int main() {
    try {
        return orvex::test::run_bench() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
