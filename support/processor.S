/* The routines of support/processor.h. Each returns its register in r0 and changes nothing else. */

#include "support/assembly.inc"

	.text

routine read_cpsr
	mrs		r0, cpsr
	return
end_routine

routine read_sctlr
	cp15_read	r0, SCTLR
	return
end_routine

routine read_hsctlr
	cp15_read	r0, HSCTLR
	return
end_routine

routine read_id_mmfr0
	cp15_read	r0, ID_MMFR0
	return
end_routine
