/* The probe kernel's entry. It writes nothing inside itself or behind its end, so both can be checked afterwards. */

#include "support/assembly.inc"

	.section	.start, "ax"

@ Takes: r0 to r2 as the image set them.
routine probe_start
	adr		r3, probe_start
	mov		sp, r3			@ the page table's place, which is the kernel's now
	b		probe_main
end_routine
