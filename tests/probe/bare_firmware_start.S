/* The entry of the bare firmware, in whatever mode the processor comes out of reset. */

#include "support/assembly.inc"

	.section	.start, "ax"

routine bare_firmware_start
	@ With the MMU off a real processor faults on a misaligned access. The emulator has to be asked to.
	cp15_read	r0, SCTLR
	orr		r0, r0, #SCTLR_A
	cp15_write	r0, SCTLR
	adr		sp, bare_firmware_start
	b		bare_firmware_main
end_routine
