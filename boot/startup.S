/* The raw road, from the header's branch to the jump into the kernel. The UEFI road joins at startup_relocated. */

#include "boot/startup.inc"

	.equ		SEMIHOSTING_TRAP, 0x123456
	.equ		SEMIHOSTING_ENTER_SVC, 0x17

@ The run address named by a layout word that holds a distance from the layout word `origin`.
.macro load_layout_address register, word, origin, scratch
	run_address	\scratch, layout_words
	ldr		\register, [\scratch, #\word]
	add		\register, \register, \scratch
	add		\register, \register, #\origin
.endm

@ payload_size_word need not be aligned.
@ Changes: `register`, r0, r1.
.macro load_unpacked_size register
	load_layout_address r0, LAYOUT_SIZE_WORD, LAYOUT_SIZE_WORD, r1
	ldrb		\register, [r0]
	.irp		byte, 1, 2, 3
	ldrb		r1, [r0, #\byte]
	orr		\register, \register, r1, lsl #(8 * \byte)
	.endr
.endm

	.section	.startup, "ax"

@ Takes: r1 = machine number, r2 = device tree, in any processor mode. The image must lie at a multiple of 32 bytes,
@ or the hypervisor vectors would be misaligned.
routine startup_entry
	@ FIQ mode has its own r8 to r12, so nothing is kept there until the mode is settled.
	mrs		r5, cpsr
	bl		install_hyp_service
	mov		r7, r1
	mov		r6, r2

	tst		r5, #PSR_MODE_PRIVILEGED
	moveq		r0, #SEMIHOSTING_ENTER_SVC
	svceq		#SEMIHOSTING_TRAP
	enter_supervisor_mode
	msr		spsr_cxsf, r5
	mov		r8, r6

	bl		apply_relocations
	load_layout_address sp, LAYOUT_STACK_TOP, LAYOUT_STACK_TOP, r0
	mov		r0, pc
	and		r0, r0, #-RAM_START_ALIGNMENT
	mov		r1, r8
	bl		choose_memory_start
	add		r4, r0, #TEXT_OFFSET

	@ The page table goes just below the kernel. While that might be inside this image, the caches wait.
	run_address	r1, layout_words
	ldr		r1, [r1, #LAYOUT_HEADROOM]
	adr		r0, startup_restart - 8
	add		r1, r0, r1
	cmp		r4, r0
	cmphi		r1, r4
	orrhi		r4, r4, #caches_pending_flag
	blls		caches_on
end_routine

@ Moves the image above the kernel if unpacking would overwrite it, and then starts over in the copy.
@ Takes: r4, r7, r8, spsr.
routine startup_restart
	load_layout_address sp, LAYOUT_STACK_TOP, LAYOUT_STACK_TOP, r0
	add		r0, sp, #(DECOMPRESSION_HEAP_SIZE + PAGE_TABLE_SIZE)
	cmp		r4, r0
	bhs		startup_relocated

	load_unpacked_size r2
	add		r2, r4, r2
	adr		r0, startup_relocated
	cmp		r2, r0
	bls		startup_relocated

	add		r2, r2, #SELF_COPY_GAP
	bic		r2, r2, #(SELF_COPY_ALIGNMENT - 1)
	adr		r5, startup_restart
	bic		r5, r5, #(SELF_COPY_STEP - 1)	@ r5 = first byte to copy
	sub		r6, r2, r5			@ r6 = distance to move

	test_hyp_mode	r0, spsr
	bne		.Lcopy
	run_address	r0, hyp_service_vectors
	add		r0, r0, r6
	bl		hyp_service_set_vectors

.Lcopy:
	@ The two places may overlap, and the new one is the higher: copy from the top down.
	load_layout_address r9, LAYOUT_FILE_END, LAYOUT_STACK_TOP, r0
	add		r9, r9, #(SELF_COPY_STEP - 1)
	bic		r9, r9, #(SELF_COPY_STEP - 1)
	add		sp, r9, r6			@ every other register is taken, and nothing is on the stack
.Lcopy_step:
	ldmdb		r9!, {r0-r3, r10-r12, lr}
	stmdb		sp!, {r0-r3, r10-r12, lr}
	cmp		r9, r5
	bhi		.Lcopy_step

	mov		r0, sp
	load_layout_address sp, LAYOUT_STACK_TOP, LAYOUT_STACK_TOP, r1
	add		r1, sp, r6
	bl		clean_caches
	adr		r0, startup_restart
	add		pc, r0, r6
end_routine

@ Unpacks and enters the kernel. The image is in its final place.
@ Takes: r4, r7, r8, sp, spsr. Never returns.
routine startup_relocated
	bl		apply_relocations

	run_address	r3, layout_words
	ldmia		r3, {r0-r2}			@ LAYOUT_SELF, LAYOUT_BSS_START, LAYOUT_BSS_END
	sub		r0, r3, r0
	add		r1, r1, r0
	add		r2, r2, r0
	mov		r0, #0
.Lclear:
	@ The last round may spill into the bottom of the stack, which is empty.
	.rept		4
	str		r0, [r1], #4
	.endr
	cmp		r1, r2
	blo		.Lclear

	tst		r4, #caches_pending_flag
	bic		r4, r4, #caches_pending_flag
	blne		caches_on

	mov		r0, r4
	mov		r1, sp
	add		r2, sp, #DECOMPRESSION_HEAP_SIZE
	mov		r3, r7
	bl		decompress_payload
landmark startup_unpacked

	load_unpacked_size r2
	mov		r0, r4
	add		r1, r4, r2
	bl		clean_caches
	bl		caches_off

	test_hyp_mode	r0, spsr
	bne		jump_to_kernel
	@ If we never left hypervisor mode, this call's own `hvc` already enters the kernel.
	run_address	r0, handover_hyp_vectors
	bl		hyp_service_set_vectors
	armv7		hvc 0
	b		.
end_routine
