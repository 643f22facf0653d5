/* Turning the caches on, under an identity map or one protection region that spans all memory. */

#include "boot/caches.inc"

	.equ		WINDOW_ALIGNMENT, 0x40000
	.equ		WINDOW_SIZE, 0x10000000
	.equ		CACHEABLE_V7, SECTION_TYPE | SECTION_C | SECTION_B
	.equ		CACHEABLE_V4, CACHEABLE_V7 | SECTION_XN
	.equ		UNCACHED, SECTION_TYPE | SECTION_XN

	.section	.caches_on, "ax"

@ Takes: r4 = kernel address, flag clear. Overwrites the 16 KiB below it on processors with an MMU.
@ Changes: r0-r3, r6, r9-r12, lr, flags.
routine caches_on
	mov		r3, #ROW_ON
	b		cache_op_dispatch
end_routine

routine v4_mpu_caches_on
	mov		r0, #MPU_REGION_ALL_MEMORY
	cp15_write	r0, MPU_DATA_REGION_7
	cp15_write	r0, MPU_CODE_REGION_7
	mov		r0, #MPU_ONLY_REGION_7
	cp15_write	r0, MPU_DATA_CACHEABLE
	cp15_write	r0, MPU_CODE_CACHEABLE
	cp15_write	r0, MPU_BUFFERABLE
	mov		r0, #MPU_REGION_7_FULL_ACCESS
	cp15_write	r0, MPU_CODE_ACCESS
	cp15_write	r0, MPU_DATA_ACCESS

	mov		r1, #0
	cp15_write	r1, DATA_BARRIER
	cp15_write	r1, INVALIDATE_ICACHE
	cp15_write	r1, INVALIDATE_DCACHE
	cp15_read	r0, SCTLR
	orr		r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D)
	orr		r0, r0, #SCTLR_I
	cp15_write	r0, SCTLR
	cp15_write	r1, INVALIDATE_ICACHE
	cp15_write	r1, INVALIDATE_DCACHE
	return
end_routine

routine v3_mpu_caches_on
	mov		r0, #MPU_REGION_ALL_MEMORY
	cp15_write	r0, MPU_DATA_REGION_7
	mov		r0, #MPU_ONLY_REGION_7
	cp15_write	r0, MPU_DATA_CACHEABLE
	cp15_write	r0, MPU_BUFFERABLE
	mov		r0, #MPU_REGION_7_FULL_ACCESS
	cp15_write	r0, MPU_DATA_ACCESS

	mov		r1, #0
	cp15_write	r1, INVALIDATE_V3_CACHE
	cp15_read	r0, SCTLR
	orr		r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	cp15_write	r0, SCTLR
	cp15_write	r1, INVALIDATE_V3_CACHE
	return
end_routine

@ Maps all 4 GiB one to one in 1 MiB sections. Cacheable are 256 MiB from just below the kernel, and 2 MiB at our
@ code; the rest may be devices.
@ Takes: r4 = kernel address, r6 = low descriptor bits of a cacheable section. Returns: r3 = the table.
@ Changes: r0-r2, r9, r10, flags.
routine build_section_table
	sub		r3, r4, #PAGE_TABLE_SIZE
	mov		r0, #PAGE_TABLE_SIZE
	sub		r0, r0, #1
	bic		r3, r3, r0
	mov		r0, #WINDOW_ALIGNMENT
	sub		r0, r0, #1
	bic		r9, r3, r0			@ r9 = start of the window
	adds		r10, r9, #WINDOW_SIZE		@ r10 = its end, at most the top of memory
	mvncs		r10, #0

	mov		r0, r3
	mov		r1, #SECTION_FULL_ACCESS
.Lnext_section:
	cmp		r1, r9
	cmphs		r10, r1
	orrhs		r2, r1, r6
	orrlo		r2, r1, #UNCACHED
	str		r2, [r0], #4
	adds		r1, r1, #(1 << SECTION_SHIFT)
	bcc		.Lnext_section

	@ Counted from the first instruction of all, because our caller may lie in the section before ours.
	run_address	r0, startup_entry
	mov		r0, r0, lsr #SECTION_SHIFT
	orr		r1, r6, r0, lsl #SECTION_SHIFT
	orr		r1, r1, #SECTION_FULL_ACCESS
	add		r0, r3, r0, lsl #2
	str		r1, [r0]
	adds		r1, r1, #(1 << SECTION_SHIFT)
	strcc		r1, [r0, #4]			@ the last megabyte has no section after it
	return
end_routine

routine v6_mmu_caches_on
	cp15_read	r0, SCTLR
	bic		r0, r0, #SCTLR_A
	orr		r0, r0, #SCTLR_U
	cp15_write	r0, SCTLR
	b		v4_mmu_caches_on
end_routine

routine v4_mmu_caches_on
	mov		r12, lr
	mov		r6, #CACHEABLE_V4
	bl		build_section_table
	mov		r2, #0
	cp15_write	r2, DATA_BARRIER
	cp15_write	r2, INVALIDATE_TLB
	cp15_read	r0, SCTLR
	orr		r0, r0, #(SCTLR_I | SCTLR_RR)
	orr		r0, r0, #(SCTLR_P | SCTLR_D)
	bl		mmu_enable_tail
	cp15_write	r2, INVALIDATE_TLB
	mov		pc, r12
end_routine

routine fa526_mmu_caches_on
	mov		r12, lr
	mov		r6, #CACHEABLE_V4
	bl		build_section_table
	mov		r2, #0
	cp15_write	r2, INVALIDATE_BOTH_CACHES
	cp15_write	r2, DATA_BARRIER
	cp15_write	r2, INVALIDATE_TLB
	cp15_read	r0, SCTLR
	orr		r0, r0, #SCTLR_I
	bl		mmu_enable_tail
	cp15_write	r2, INVALIDATE_TLB
	mov		pc, r12
end_routine

routine v7_mmu_caches_on
	enable_cp15_barriers r0
	mov		r12, lr
	cp15_read	r11, ID_MMFR0
	ands		r11, r11, #ID_MMFR0_VMSA	@ r11 = 0 on a processor without an MMU
	movne		r6, #CACHEABLE_V7
	blne		build_section_table

	mov		r2, #0
	cp15_write	r2, DATA_BARRIER
	cmp		r11, #0
	beq		.Ltlb_done
	cp15_write	r2, INVALIDATE_TLB
.Ltlb_done:
	cp15_read	r0, SCTLR
	bic		r0, r0, #SCTLR_TRE
	bic		r0, r0, #SCTLR_A
	orr		r0, r0, #(SCTLR_I | SCTLR_RR)
	orr		r0, r0, #(SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN)
	orr		r0, r0, #SCTLR_U
	cmp		r11, #0
	beq		.Lswitch_on

	orr		r0, r0, #SCTLR_M
	cp15_write	r3, TTBR0
	mov		r1, #DACR_DOMAIN_0_CLIENT
	cp15_write	r1, DACR
	cp15_read	r1, TTBCR
	bic		r1, r1, #TTBCR_EAE
	bic		r1, r1, #(TTBCR_PD0 | TTBCR_N)
	cp15_write	r1, TTBCR
.Lswitch_on:
	cp15_write	r2, INSTRUCTION_BARRIER
	cp15_write	r0, SCTLR
	cp15_read	r0, SCTLR
	cp15_write	r2, INSTRUCTION_BARRIER
	mov		pc, r12
end_routine

@ Takes: r0 = the control register so far, r3 = the table.
@ Changes: r0, r1.
routine mmu_enable_tail
	orr		r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	cp15_write	r3, TTBR0
	mov		r1, #DACR_ALL_MANAGER
	cp15_write	r1, DACR
	b		.Lone_cache_line

	@ Older cores must not fetch a new line while the switch takes effect.
	.balign		32
.Lone_cache_line:
	cp15_write	r0, SCTLR
	cp15_read	r0, SCTLR
	sub		pc, lr, r0, lsr #32		@ a return that has to wait for the read
end_routine
