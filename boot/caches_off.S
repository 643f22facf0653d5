/* Switching the MMU or protection unit and the data cache off. The instruction cache stays on if it was. */

#include "boot/caches.inc"

@ Leaves r0 = 0, for the maintenance that follows.
.macro clear_control_bits bits:vararg
	cp15_read	r0, SCTLR
	bic		r0, r0, #(\bits)
	cp15_write	r0, SCTLR
	mov		r0, #0
.endm

	.section	.caches_off, "ax"

@ Nothing is written back: the caller has already cleaned what must reach memory.
@ Changes: r0-r3, r9, r12, flags.
routine caches_off
	mov		r3, #ROW_OFF
	b		cache_op_dispatch
end_routine

routine v4_mpu_caches_off
	clear_control_bits SCTLR_M | SCTLR_C | SCTLR_W
	cp15_write	r0, DATA_BARRIER
	cp15_write	r0, INVALIDATE_DCACHE
	cp15_write	r0, INVALIDATE_ICACHE
	return
end_routine

routine v3_mpu_caches_off
	clear_control_bits SCTLR_M | SCTLR_C | SCTLR_W
	cp15_write	r0, INVALIDATE_V3_CACHE
	return
end_routine

routine v4_mmu_caches_off
	clear_control_bits SCTLR_M | SCTLR_C | SCTLR_W
	cp15_write	r0, INVALIDATE_BOTH_CACHES
	cp15_write	r0, INVALIDATE_TLB
	return
end_routine

routine v7_mmu_caches_off
	clear_control_bits SCTLR_M | SCTLR_C
	@ A processor without an MMU has no TLB, and may trap the operation even where its condition fails.
	cp15_read	r0, ID_MMFR0
	tst		r0, #ID_MMFR0_VMSA
	mov		r0, #0
	beq		.Ltlb_done
	cp15_write	r0, INVALIDATE_TLB
.Ltlb_done:
	cp15_write	r0, INVALIDATE_BRANCH_PREDICTOR
	cp15_write	r0, DATA_BARRIER
	cp15_write	r0, INSTRUCTION_BARRIER
	return
end_routine
