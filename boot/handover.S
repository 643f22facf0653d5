/* The last instructions before the kernel, and the entry through which the UEFI stub joins the start-up code. */

#include "boot/startup.inc"

	.equ		NO_MACHINE_NUMBER, 0xffffffff

	.section	.handover, "ax"

@ With these vectors installed, a hypervisor call enters the kernel in hypervisor mode.
	.balign		HYP_VECTORS_ALIGNMENT
routine handover_hyp_vectors
	b		.			@ not used
	b		.			@ undefined instruction
	b		jump_to_kernel_from_hyp	@ hypervisor call made in hypervisor mode
	b		.			@ prefetch abort
	b		.			@ data abort
	b		jump_to_kernel		@ hypervisor call made in supervisor mode
	b		.			@ IRQ
	b		.			@ FIQ
end_routine

@ Takes: r4, r7, r8.
routine jump_to_kernel
	mov		r0, #0
	mov		r1, r7
	mov		r2, r8
	mov		pc, r4
end_routine

@ For a boot that never left hypervisor mode and still runs on the firmware's mapping.
@ Takes: r4, r7, r8.
routine jump_to_kernel_from_hyp
	cp15_read	r0, HSCTLR
	bic		r0, r0, #(SCTLR_M | SCTLR_C)
	cp15_write	r0, HSCTLR
	armv7		isb
	b		jump_to_kernel
end_routine

@ Takes: r0 = kernel address, r1 = device tree, r2 = its size; mode, masks, MMU and caches as the firmware left them.
@ Never returns.
routine uefi_handover_entry
	mov		r4, r0
	mov		r8, r1
	mov		r5, r2

	@ The firmware loaded us through the cache, and some of this code will be fetched with the cache off.
	run_address	r0, uncached_code_start
	run_address	r1, uncached_code_end
	bl		clean_caches

	mrs		r0, cpsr
	msr		spsr_cxsf, r0
	test_hyp_mode	r0, cpsr
	beq		.Lin_hyp
	cp15_read	r0, SCTLR
	tst		r0, #SCTLR_M
	orreq		r4, r4, #caches_pending_flag
	b		.Lmode_settled

.Lin_hyp:
	cp15_read	r0, HSCTLR
	tst		r0, #SCTLR_M
	beq		.Lin_hyp_without_mmu
	bic		r0, r0, #SCTLR_TE		@ our vectors are A32 code
	cp15_write	r0, HSCTLR
	adr		r0, handover_hyp_vectors
	cp15_write	r0, HVBAR
	armv7		isb
	b		.Lmode_settled

.Lin_hyp_without_mmu:
	@ Our identity map works only below hypervisor mode, so go down as the raw road does.
	mov		r6, r4
	bl		install_hyp_service
	enter_supervisor_mode
	mov		r0, #PSR_MODE_HYP
	msr		spsr_cxsf, r0
	orr		r4, r6, #caches_pending_flag

.Lmode_settled:
	mov		r0, r8
	add		r1, r8, r5
	bl		clean_caches

	adr		r0, .Ldistance_to_stack_top
	ldr		r1, [r0]
	add		sp, r0, r1
	mov		r7, #NO_MACHINE_NUMBER
	b		startup_relocated

.Ldistance_to_stack_top:
	.word		startup_stack_top - .
end_routine
