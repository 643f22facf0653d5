/* The entry of the bare firmware, in whatever mode the processor comes out of reset. */

#include "tests/probe/alignment_faults.inc"

	.section	.start, "ax"

routine bare_firmware_start
	enable_alignment_faults
	adr		sp, bare_firmware_start
	b		bare_firmware_main
end_routine
