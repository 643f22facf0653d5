/*
 * An image entered in hypervisor mode works in supervisor mode, but must enter the kernel in hypervisor mode again.
 * This stub stays behind as the way back up: `hvc #0` with a call number in r0 and its argument in r1.
 */

#include "boot/startup.inc"

	.equ		HYP_CALL_SET_VECTORS, 0
	.equ		HYP_CALL_JUMP, 1
	.equ		HYP_CALL_ERROR, 0x0badca11

	.section	.hyp_service, "ax"

@ In hypervisor mode, switches every trap off and installs the stub. In any other mode does nothing.
@ Changes: r4, r7, flags. No stack.
routine install_hyp_service
	test_hyp_mode	r4, cpsr
	return		ne

	adr		r7, hyp_service_vectors
	cp15_write	r7, HVBAR
	mov		r7, #0
	cp15_write	r7, HCR
	cp15_write	r7, HCPTR
	cp15_write	r7, HSTR
	cp15_write	r7, HSCTLR

	cp15_read	r7, HDCR
	and		r7, r7, #HDCR_HPMN
	cp15_write	r7, HDCR

	cp15_read	r7, SCTLR
	orr		r7, r7, #SCTLR_CP15BEN
	bic		r7, r7, #(SCTLR_ITD | SCTLR_SED)
	bic		r7, r7, #(SCTLR_WXN | SCTLR_UWXN)
	cp15_write	r7, SCTLR

	@ What supervisor mode reads as MIDR and MPIDR comes from these two.
	cp15_read	r7, MIDR
	cp15_write	r7, VPIDR
	cp15_read	r7, MPIDR
	cp15_write	r7, VMPIDR

	cp15_read	r7, ID_PFR1
	tst		r7, #ID_PFR1_GIC
	return		eq
	cp15_read	r7, ICC_HSRE
	orr		r7, r7, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
	cp15_write	r7, ICC_HSRE
	armv7		isb
	cp15_read	r7, ICC_HSRE			@ secure firmware may have forbidden the register interface
	tst		r7, #ICC_HSRE_SRE
	return		eq
	mov		r7, #0
	cp15_write	r7, ICH_HCR
	return
end_routine

@ Takes: r0 = call number, r1 = argument.
@ Changes: r0; after a jump, the flags too.
routine hyp_service_handler
	cmp		r0, #HYP_CALL_JUMP
	moveq		pc, r1
	cmp		r0, #HYP_CALL_SET_VECTORS
	ldrne		r0, .Lcall_error
	bne		.Lback_to_caller
	cp15_write	r1, HVBAR			@ r0 is already the result, 0
.Lback_to_caller:
	armv7		eret
end_routine

@ Takes: r0 = the new hypervisor vectors. Returns: r0 = 0, r1 = those vectors.
routine hyp_service_set_vectors
	mov		r1, r0
	mov		r0, #HYP_CALL_SET_VECTORS
	armv7		hvc 0
	return
end_routine

@ Takes: r0 = an address, where execution continues in hypervisor mode.
@ Changes: r0, r1.
routine hyp_service_jump
	mov		r1, r0
	mov		r0, #HYP_CALL_JUMP
	armv7		hvc 0
	return
end_routine

	.balign		HYP_VECTORS_ALIGNMENT
routine hyp_service_vectors
	b		.			@ not used
	b		.			@ undefined instruction
	b		.			@ hypervisor call made in hypervisor mode
	b		.			@ prefetch abort
	b		.			@ data abort
	b		hyp_service_handler	@ hypervisor call made in supervisor mode
	b		.			@ IRQ
	b		.			@ FIQ
end_routine

.Lcall_error:
	.word		HYP_CALL_ERROR
