/* The least that a boot loader does: set the mode and two registers, and jump. The test appends those four words. */

#include "tests/probe/alignment_faults.inc"

	.equ		SVC_VECTOR, 0x08
	.equ		SEMIHOSTING_ENTER_SVC, 0x17

	.section	.start, "ax"

routine raw_loader
	enable_alignment_faults
	adr		r0, .Lorders
	ldmia		r0, {r1-r4}		@ machine number, device tree, control byte of the CPSR, entry
	tst		r3, #PSR_MODE_PRIVILEGED
	bne		.Ljump

	@ A program in user mode needs a debug monitor to let it out, which the emulator does not have.
	adr		r0, .Lmonitor
	ldmia		r0, {r5-r7}
	mov		r0, #SVC_VECTOR
	stmia		r0, {r5-r7}
.Ljump:
	msr		cpsr_c, r3
	mov		r0, #0xff		@ to be ignored
	mov		pc, r4

.Lmonitor:
	cmp		r0, #SEMIHOSTING_ENTER_SVC
	return		eq			@ without going back to user mode
	b		.
.Lorders:
end_routine
