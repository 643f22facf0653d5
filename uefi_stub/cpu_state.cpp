#include "uefi_stub/cpu_state.h"

#include "support/processor.h"
#include "uefi_stub/console.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/pool_block.h"

namespace orvex {
namespace {

cpu_state_record* installed_record = nullptr;

cpu_state read_cpu_state() {
    const std::uint32_t cpsr = read_cpsr();
    return {cpsr, read_control_register(cpsr)};
}

bool has_lpae(std::uint32_t id_mmfr0) {
    const std::uint32_t vmsa = id_mmfr0 & ID_MMFR0_VMSA;
    return vmsa >= ID_MMFR0_VMSA_LPAE && vmsa <= ID_MMFR0_VMSA_HIGHEST;
}

} // namespace

efi_status check_cpu_and_record_state() {
    const cpu_state state = read_cpu_state();
    log_message(LEVEL_INFO "Entering in %s mode with MMU %sabled\n", is_hyp_mode(state.cpsr) ? "HYP" : "SVC",
                (state.control & SCTLR_M) != 0 ? "en" : "dis");

    pool_block<cpu_state_record> record;
    if (const auto status = record.allocate(memory_type::loader_data); status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: allocate_pool() failed\n");
        return status;
    }
    record->at_entry = state;
    if (const auto status = install_configuration_table(CPU_ENTRY_STATE_TABLE_GUID, record.get());
        status != EFI_SUCCESS) {
        log_message(LEVEL_ERROR "ERROR: install_configuration_table() failed\n");
        return status;
    }

    if (!has_lpae(read_id_mmfr0())) {
        log_message(LEVEL_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
        remove_configuration_table(CPU_ENTRY_STATE_TABLE_GUID);
        return EFI_UNSUPPORTED;
    }
    installed_record = record.get();
    record.hand_to_kernel();
    return EFI_SUCCESS;
}

void refresh_cpu_state() {
    installed_record->at_handover = read_cpu_state();
}

} // namespace orvex
