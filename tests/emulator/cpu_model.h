// Runs the image's real instructions on an ARMv4 core under Unicorn, and stands in for what QEMU does not show:
// coprocessor 15 of any processor, hypervisor mode's registers, and write-back caches.
#pragma once

#include "tests/common/images.h"
#include "tests/emulator/modes.h"

#include <unicorn/unicorn.h>

#include <array>
#include <optional>
#include <set>
#include <unordered_map>

namespace orvex::test {

class cpu_model {
public:
    static constexpr int SP = 13;
    static constexpr int LR = 14;

    // All 4 GiB are RAM, and the image lies at `base`.
    cpu_model(const image& program, std::uint32_t base);
    cpu_model(const cpu_model&) = delete;
    cpu_model& operator=(const cpu_model&) = delete;
    ~cpu_model();

    std::uint32_t address_of(const std::string& symbol) const { return m_base + m_image[symbol]; }
    byte_span memory(std::uint32_t address, std::size_t size) const { return {m_memory + address, size}; }
    std::uint32_t word_at(std::uint32_t address) const { return load_le32(m_memory + address); }
    void load(std::uint32_t address, const bytes& content) const;

    std::uint32_t reg(int number) const;
    void set_reg(int number, std::uint32_t value);

    // Runs until `goal` and returns "", or returns what came in between: "halted: <message>", an instruction or an
    // access that ARMv4 does not have, a fetch of bytes that the caches would not deliver, or an endless loop.
    std::string run(std::uint32_t from, std::uint32_t goal);

    // Calls a routine and expects it to return with every register outside `may_change` as it was.
    void call(const std::string& routine, const std::set<int>& may_change);

    // Makes these bytes exist in the caches only, as they may after firmware has loaded them.
    void leave_in_cache(std::uint32_t address, std::size_t size);
    bool is_in_memory(std::uint32_t address, std::size_t size) const;

    std::map<std::string, std::uint32_t> cp15; // by name; what is not set reads as 0
    std::set<std::string> ignores_writes;
    std::uint32_t cpsr = SVC;   // mode and masks only
    int rounds_until_clean = 1; // for the test-and-clean operation

    // Every write to coprocessor 15 and every ARMv7 instruction, in order: "SCTLR=0x5", "invalidate_tlb", "isb".
    std::vector<std::string> operations;
    std::vector<std::uint32_t> loads;
    std::vector<std::uint32_t> stores;

private:
    struct cached_word {
        bool dirty;     // not yet in memory
        bool fetchable; // what the instruction cache would deliver is right
    };

    void on_instruction(std::uint32_t address);
    void on_access(bool is_store, std::uint32_t address, std::uint32_t size);
    std::optional<std::uint32_t> stand_in_for(std::uint32_t instruction, std::uint32_t next);
    void read_cp15(const std::string& name, int target);
    void write_cp15(const std::string& name, std::uint32_t value);
    std::uint32_t control_register();
    void stop(const std::string& reason);

    const image& m_image;
    std::uint32_t m_base;
    uc_engine* m_engine = nullptr;
    std::uint8_t* m_memory;
    std::unordered_map<std::uint32_t, cached_word> m_cache;
    std::map<std::uint32_t, std::uint32_t> m_spsr; // by mode
    std::uint32_t m_elr_hyp = 0;
    std::uint32_t m_goal = 0;
    std::uint32_t m_budget = 0;
    std::optional<std::string> m_outcome;
};

} // namespace orvex::test
