/*
 * Runs an image's ARM code in Unicorn and models what matters around it: system registers,
 * processor modes, and caches that can hide stores from memory or from instruction fetches. A hook
 * before each instruction checks the cache model, the goal and the budget, and carries out the
 * system instructions the model knows. A second hook logs loads and stores and marks stored words.
 * The logs start anew with each run, while registers, modes and cache marks carry over to the
 * next.
 */
#include "tests/emulator/cpu_model.h"

#include "support/address.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

namespace orvex::test {
namespace {

constexpr std::uint32_t ALL_MASKS = 0x1C0;
constexpr std::uint32_t FLAG_Z = 1U << 30;
constexpr std::uint32_t CONTROL_MMU = 1;
constexpr std::uint32_t CONTROL_CACHE = 4;
// The branch instruction "b ." in its encoding; on_instruction takes it for the program's way to
// halt.
constexpr std::uint32_t BRANCH_TO_ITSELF = 0xEAFF'FFFE;
// Stands for the caller of a routine under test. The hook stops at this address before it looks at
// the instruction there, so no code has to be loaded.
constexpr std::uint32_t RETURN_ADDRESS = 0x0BAD'0000;
constexpr std::uint32_t INSTRUCTION_BUDGET = 20'000'000;
constexpr int PC = 15;

// Spelled out apart from the image's own header, so that a slip in either shows. By opc1, CRn, CRm, opc2.
// Registers are in capitals; the protection unit shares c2 and c3 with the MMU.
const std::map<std::array<std::uint32_t, 4>, std::string> CP15_NAMES{
    {{0, 0, 0, 0}, "MIDR"},
    {{0, 0, 0, 1}, "CTR"},
    {{0, 0, 0, 5}, "MPIDR"},
    {{0, 0, 1, 1}, "ID_PFR1"},
    {{0, 0, 1, 4}, "ID_MMFR0"},
    {{0, 0, 1, 5}, "ID_MMFR1"},
    {{0, 1, 0, 0}, "SCTLR"},
    {{0, 2, 0, 0}, "C2"},
    {{0, 2, 0, 1}, "C2_CODE"},
    {{0, 2, 0, 2}, "TTBCR"},
    {{0, 3, 0, 0}, "C3"},
    {{0, 5, 0, 0}, "ACCESS"},
    {{0, 5, 0, 1}, "ACCESS_CODE"},
    {{0, 6, 7, 0}, "REGION7"},
    {{0, 6, 7, 1}, "REGION7_CODE"},
    {{0, 7, 0, 0}, "invalidate_v3"},
    {{0, 7, 5, 0}, "invalidate_i"},
    {{0, 7, 5, 4}, "prefetch_flush"},
    {{0, 7, 5, 6}, "invalidate_branches"},
    {{0, 7, 6, 0}, "invalidate_d"},
    {{0, 7, 7, 0}, "invalidate_both"},
    {{0, 7, 10, 4}, "drain"},
    {{0, 7, 14, 0}, "clean_d"},
    {{0, 7, 14, 1}, "CLEAN_LINE"},
    {{0, 7, 14, 2}, "CLEAN_INDEX"},
    {{0, 7, 14, 3}, "test_clean"},
    {{0, 7, 15, 0}, "clean_unified"},
    {{0, 8, 7, 0}, "invalidate_tlb"},
    {{4, 0, 0, 0}, "VPIDR"},
    {{4, 0, 0, 5}, "VMPIDR"},
    {{4, 1, 0, 0}, "HSCTLR"},
    {{4, 1, 1, 0}, "HCR"},
    {{4, 1, 1, 1}, "HDCR"},
    {{4, 1, 1, 2}, "HCPTR"},
    {{4, 1, 1, 3}, "HSTR"},
    {{4, 12, 0, 0}, "HVBAR"},
    {{4, 12, 9, 5}, "ICC_HSRE"},
    {{4, 12, 11, 0}, "ICH_HCR"},
};

// Unicorn numbers the low registers in sequence, but the last three lie elsewhere. A number above
// PC makes at() throw.
int unicorn_register(int number) {
    constexpr std::array SPECIAL{UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
    return number < cpu_model::SP ? UC_ARM_REG_R0 + number
                                  : SPECIAL.at(static_cast<std::size_t>(number - cpu_model::SP));
}

void require(uc_err result) {
    if (result != UC_ERR_OK)
        throw std::runtime_error(uc_strerror(result));
}

} // namespace

cpu_model::cpu_model(const image& program, std::uint32_t base) : m_image(program), m_base(base) {
    // The mapping reserves no memory up front, so untouched pages of the large address space cost
    // nothing, and they read as zero.
    void* const mapped =
        mmap(nullptr, ADDRESS_SPACE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot map the model's memory");
    m_memory = static_cast<std::uint8_t*>(mapped);
    load(base, program.content);

    require(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &m_engine));
    // Unicorn accepts a CPU model only until the engine is initialised, which mapping memory does,
    // so this has to come first. The chosen core is an ARMv4 one; later instructions such as isb
    // and hvc therefore depend on stand_in_for.
    require(uc_ctl(m_engine, static_cast<uc_control_type>(UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1)), UC_CPU_ARM_SA1110));
    // Both halves point into the one host mapping, so a guest address is also the offset from
    // m_memory. load() and the halt message rely on that.
    for (const std::uint64_t half : {std::uint64_t{0}, ADDRESS_SPACE_SIZE / 2})
        require(uc_mem_map_ptr(m_engine, half, ADDRESS_SPACE_SIZE / 2, UC_PROT_ALL, m_memory + half));

    // Unicorn takes plain function pointers, so the lambdas capture nothing and get the model as
    // user data. As that pointer is `this`, the model has to stay at its address.
    const uc_cb_hookcode_t code_hook = [](uc_engine*, std::uint64_t address, std::uint32_t, void* model) {
        static_cast<cpu_model*>(model)->on_instruction(static_cast<std::uint32_t>(address));
    };
    const uc_cb_hookmem_t memory_hook = [](uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                                           void* model) {
        static_cast<cpu_model*>(model)->on_access(type == UC_MEM_WRITE, static_cast<std::uint32_t>(address),
                                                  static_cast<std::uint32_t>(size));
    };
    uc_hook hook = 0;
    // A range whose begin lies above its end, 1 and 0, means that the hook applies to every
    // address.
    require(uc_hook_add(m_engine, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(code_hook), this, 1, 0));
    require(uc_hook_add(m_engine, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(memory_hook),
                        this, 1, 0));
    // Distinct starting values, such as 0xA0A0'A030 for r3, let a register that was overwritten or
    // mixed up with another show in the checks of call().
    for (int number = 0; number <= SP; ++number)
        set_reg(number, 0xA0A0'A000 + 0x10 * static_cast<std::uint32_t>(number));
}

cpu_model::~cpu_model() {
    uc_close(m_engine);
    munmap(m_memory, ADDRESS_SPACE_SIZE);
}

// Writes straight to memory, past the cache model: no store is logged, and marks that m_cache
// already holds for these words stay.
void cpu_model::load(std::uint32_t address, const bytes& content) const {
    std::memcpy(m_memory + address, content.data(), content.size());
}

std::uint32_t cpu_model::reg(int number) const {
    std::uint32_t value = 0;
    require(uc_reg_read(m_engine, unicorn_register(number), &value));
    return value;
}

void cpu_model::set_reg(int number, std::uint32_t value) {
    require(uc_reg_write(m_engine, unicorn_register(number), &value));
}

// Returns "" if the goal was reached, and otherwise the reason for stopping. If no hook gave one,
// Unicorn itself gave up, and its error is returned with the place.
std::string cpu_model::run(std::uint32_t from, std::uint32_t goal) {
    operations.clear();
    loads.clear();
    stores.clear();
    m_goal = goal;
    m_budget = INSTRUCTION_BUDGET;
    m_outcome.reset();
    const uc_err result = uc_emu_start(m_engine, from, ADDRESS_SPACE_SIZE - 1, 0, 0);
    return m_outcome.value_or(std::string(uc_strerror(result)) + " at " + hex(reg(PC)));
}

// Calls a routine as a subroutine and expects it to return, with the registers outside
// `may_change` as they were. That includes LR, whose value is noted after the return address is
// set.
void cpu_model::call(const std::string& routine, const std::set<int>& may_change) {
    set_reg(LR, RETURN_ADDRESS);
    std::map<int, std::uint32_t> kept;
    for (int number = 0; number <= LR; ++number) {
        if (!may_change.contains(number))
            kept[number] = reg(number);
    }
    EXPECT_EQ(run(address_of(routine), RETURN_ADDRESS), "") << routine;
    for (const auto& [number, value] : kept)
        EXPECT_EQ(reg(number), value) << routine << " changed r" << number;
}

void cpu_model::leave_in_cache(std::uint32_t address, std::size_t size) {
    // Marks words as held in the cache but not yet in memory. They may run while the MMU is on,
    // and count as stale once it is off, until a clean operation has written them back.
    for (std::uint32_t offset = 0; offset < size; offset += 4)
        m_cache[address + offset] = {.dirty = true, .fetchable = true};
}

bool cpu_model::is_in_memory(std::uint32_t address, std::size_t size) const {
    // The subtraction is unsigned, so a word below `address` wraps to a huge offset. One
    // comparison thus rules out words on either side of the range.
    return std::none_of(m_cache.begin(), m_cache.end(),
                        [&](const auto& word) { return word.second.dirty && word.first - address < size; });
}

void cpu_model::stop(const std::string& reason) {
    // The first reason counts, even if another hook fires before Unicorn has come to a halt.
    if (!m_outcome)
        m_outcome = reason;
    uc_emu_stop(m_engine);
}

std::uint32_t cpu_model::control_register() {
    // Hyp mode has a control register of its own, so the same question about MMU or cache can get
    // another answer after a mode switch.
    return cp15[(cpsr & MODE_MASK) == HYP ? "HSCTLR" : "SCTLR"];
}

void cpu_model::on_instruction(std::uint32_t address) {
    if (const auto word = m_cache.find(address); word != m_cache.end()) {
        // Two ways to run old code: the word was stored and the instruction cache not invalidated
        // since, or it is still dirty while the MMU is off and fetches go to memory. This precedes
        // the test for the goal, so code that is jumped to must be fit to run as well.
        if (!word->second.fetchable || (word->second.dirty && (control_register() & CONTROL_MMU) == 0))
            return stop("stale instruction at " + hex(address));
    }
    if (address == m_goal)
        return stop("");
    if (--m_budget == 0)
        return stop("endless loop at " + hex(address));

    const std::uint32_t instruction = word_at(address);
    // At a halt r0 is taken as the address of a message that ends with a zero byte.
    if (instruction == BRANCH_TO_ITSELF)
        return stop("halted: " + std::string(reinterpret_cast<const char*>(m_memory + reg(0))));
    if (const auto next = stand_in_for(instruction, address + 4))
        set_reg(PC, *next);
}

void cpu_model::on_access(bool is_store, std::uint32_t address, std::uint32_t size) {
    // Any access must be aligned to its own size: four bytes at 0x1002 stop the run, two bytes
    // there do not.
    if (address % size != 0)
        return stop("misaligned access to " + hex(address));
    (is_store ? stores : loads).push_back(address);
    // With the data cache on, the new value is not in memory yet. With it off the word is clean,
    // but either way an instruction cache could hold the old one, so it may not be fetched until
    // invalidated.
    if (is_store)
        m_cache[round_down(address, 4)] = {.dirty = (control_register() & CONTROL_CACHE) != 0, .fetchable = false};
}

// Carries out an instruction that belongs to the model, and returns where to go on.
std::optional<std::uint32_t> cpu_model::stand_in_for(std::uint32_t instruction, std::uint32_t next) {
    // `operands` are the bits that may vary; the rest must equal the pattern. The condition bits
    // belong to the pattern, so just the unconditional forms match.
    const auto is = [instruction](std::uint32_t pattern, std::uint32_t operands) {
        return (instruction & ~operands) == pattern;
    };
    const auto field = [instruction](int shift, std::uint32_t mask) { return instruction >> shift & mask; };
    const auto target = static_cast<int>(field(12, 0xF));
    const auto source = static_cast<int>(field(0, 0xF));
    const std::uint32_t mode = cpsr & MODE_MASK;

    if (is(0xEE00'0F10, 0x00FF'F0EF)) { // mcr, mrc
        // The fields form the key of the name table: 0xEE07'0F9A has opc1 0, CRn 7, CRm 10 and
        // opc2 4, which is "drain".
        const auto name = CP15_NAMES.find({field(21, 7), field(16, 0xF), field(0, 0xF), field(5, 7)});
        // Registers with opc1 4 belong to Hyp mode. Outside of it, as with an unknown register,
        // the instruction is left to Unicorn.
        if (name == CP15_NAMES.end() || (field(21, 7) == 4 && mode != HYP))
            return std::nullopt;
        // Bit 20 tells a read, mrc, from a write, mcr.
        if (field(20, 1) != 0)
            read_cp15(name->second, target);
        else
            write_cp15(name->second, reg(target));
    } else if (is(0xE10F'0000, 0xF000)) { // mrs cpsr
        set_reg(target, cpsr);
    } else if (is(0xE14F'0000, 0xF000)) { // mrs spsr
        set_reg(target, m_spsr[mode]);
    } else if (is(0xE121'F000, 0xF) && mode != HYP) { // msr cpsr_c
        cpsr = (cpsr & ~0xFFU) | (reg(source) & 0xFF);
    } else if (is(0xE16F'F000, 0xF)) { // msr spsr
        m_spsr[mode] = reg(source);
    } else if (is(0xE12E'F300, 0xF) && mode == HYP) { // msr elr_hyp
        m_elr_hyp = reg(source);
    } else if (is(0xF57F'F06F, 0)) {
        operations.emplace_back("isb");
    } else if (is(0xE160'006E, 0) && mode == HYP) {
        operations.emplace_back("eret");
        // Takes mode and masks from what was saved on entry or written since, and goes on at the
        // saved address.
        cpsr = m_spsr[HYP];
        return m_elr_hyp;
    } else if (is(0xE140'0070, 0)) {
        operations.emplace_back("hvc");
        m_spsr[HYP] = cpsr;
        m_elr_hyp = next;
        cpsr = HYP | ALL_MASKS;
        // `mode` was read before cpsr changed, so it still names the caller's mode and selects the
        // vector: 0x08 from Hyp mode itself, 0x14 from elsewhere. With HVBAR at 0x8020, a call
        // from outside goes on at 0x8034.
        return round_down(cp15["HVBAR"], 32) + (mode == HYP ? 0x08 : 0x14);
    } else {
        return std::nullopt;
    }
    return next;
}

void cpu_model::read_cp15(const std::string& name, int target) {
    if (name != "test_clean")
        return set_reg(target, cp15[name]);
    operations.push_back(name);
    // Mimics an operation that code repeats until the Z flag says the cache is clean. With
    // rounds_until_clean at 3, two reads leave Z clear and the third sets it. The target register
    // is not written.
    const std::uint32_t flags = --rounds_until_clean <= 0 ? FLAG_Z : 0;
    require(uc_reg_write(m_engine, UC_ARM_REG_APSR_NZCV, &flags));
}

void cpu_model::write_cp15(const std::string& name, std::uint32_t value) {
    // The case of the first letter tells whether an operation uses its value. "drain" with zero is
    // logged bare, while a stray 1 gives "drain=0x1", so that a comparison of the log notices it.
    const bool takes_no_value = std::islower(name.front()) != 0;
    operations.push_back(takes_no_value && value == 0 ? name : name + "=" + hex(value));
    // A register listed in ignores_writes keeps its value, yet the attempt has been logged above.
    if (!ignores_writes.contains(name))
        cp15[name] = value;

    if (name == "CLEAN_LINE") {
        // CTR gives the line length as a power of two in words: a field of 3 means 4 << 3 = 32
        // bytes. Cleaning 0x8014 then covers the words from 0x8000 to 0x801C.
        const std::uint32_t line = 4U << (cp15["CTR"] >> 16 & 0xF);
        for (std::uint32_t offset = 0; offset < line; offset += 4) {
            if (const auto word = m_cache.find(round_down(value, line) + offset); word != m_cache.end())
                word->second.dirty = false;
        }
    } else if (name == "clean_d" || name == "invalidate_i") {
        // Order matters here: invalidate_i makes a word fetchable only if it is clean by then. A
        // word that is still dirty stays unfetchable even after a later clean_d, until the
        // instruction cache is invalidated again.
        for (auto& [address, word] : m_cache) {
            word.dirty = word.dirty && name != "clean_d";
            word.fetchable = word.fetchable || (name == "invalidate_i" && !word.dirty);
        }
    }
}

} // namespace orvex::test
