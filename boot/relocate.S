/*
 * No loader relocates the image. Code and constants are reached relative to the program counter; the few absolute
 * words (the global offset table, liblzma's function pointers) lie in the data section, and are listed in a table.
 * The build refuses an image whose table holds anything but "add the displacement to this data word".
 */

#include "boot/startup.inc"

	.equ		RELOCATION_SIZE, 8	@ the word's link address, then its type

	.section	.apply_relocations, "ax"

@ Makes every absolute word right for the place where the image now runs. May be called any number of times.
@ Changes: r0-r3, r9, r12, flags. No stack.
routine apply_relocations
	run_address	r3, layout_words
	ldr		r0, [r3, #LAYOUT_SELF]
	sub		r0, r3, r0			@ r0 = run displacement

	adr		r1, .Ldistance_to_applied
	ldr		r2, [r1]
	ldr		r9, [r1, r2]
	subs		r9, r0, r9			@ r9 = what the words still lack
	return		eq
	str		r0, [r1, r2]

	ldr		r1, [r3, #LAYOUT_RELOCATIONS_START]
	ldr		r2, [r3, #LAYOUT_RELOCATIONS_END]
	add		r1, r1, r0
	add		r2, r2, r0
.Lnext_word:
	cmp		r1, r2
	return		hs
	ldr		r3, [r1], #RELOCATION_SIZE
	ldr		r12, [r3, r0]
	add		r12, r12, r9
	str		r12, [r3, r0]
	b		.Lnext_word

.Ldistance_to_applied:
	.word		applied_displacement - .
end_routine

	.data
	.balign		4
@ What has been added to the absolute words so far. A self-copy takes it along with them.
applied_displacement:
	.word		0
