/* Which cache routines each processor family gets. */

#include "boot/caches.inc"

	.section	.cache_table, "ax"

@ Runs one slot of the first row that matches this processor. Reached by a plain branch.
@ Takes: r3 = the slot's offset in a row.
@ Changes: r1, r2, r9, r12, flags.
routine cache_op_dispatch
	adr		r12, cpu_cache_table
	cp15_read	r9, MIDR
.Ltry_row:
	ldr		r1, [r12, #ROW_ID]
	ldr		r2, [r12, #ROW_MASK]
	eor		r1, r1, r9
	tst		r1, r2
	addeq		pc, r12, r3
	add		r12, r12, #ROW_SIZE
	b		.Ltry_row
end_routine

.macro row id, mask, on=none, off=none, clean=none
	.word		\id, \mask
	.irp		slot, \on, \off, \clean
	.ifc		\slot, none
	return
	.else
	b		\slot
	.endif
	.endr
.endm

landmark cpu_cache_table
	@ ARM cores older than ARM7
	row	0x41000000, 0xff00f000
	@ early ARM7
	row	0x41007000, 0xfff8fe00
	@ ARM720T
	row	0x41807200, 0xffffff00, v4_mmu_caches_on, v4_mmu_caches_off
	@ ARM740T
	row	0x41007400, 0xff00ff00, v3_mpu_caches_on, v3_mpu_caches_off, v3_clean_caches
	@ ARM940T
	row	0x41009400, 0xff00ff00, v4_mpu_caches_on, v4_mpu_caches_off, v4_mpu_clean_caches
	@ ARM926EJ-S
	row	0x41069260, 0xff0ffff0, v4_mmu_caches_on, v4_mmu_caches_off, v5tej_clean_caches
	@ any other ARM7; its architecture field cannot be trusted, so it must not reach the rows below
	row	0x00007000, 0x0000f000
	@ StrongARM SA-110 and SA-1100
	row	0x4401a100, 0xffffffe0, v4_mmu_caches_on, v4_mmu_caches_off, v4_clean_caches
	@ StrongARM SA-1110
	row	0x6901b110, 0xfffffff0, v4_mmu_caches_on, v4_mmu_caches_off, v4_clean_caches
	@ Marvell 0x69x
	row	0x56056900, 0xffffff00, v4_mmu_caches_on, v4_mmu_caches_off, v4_clean_caches
	@ Marvell 0x8xx
	row	0x56158000, 0xfffff000, v4_mmu_caches_on, v4_mmu_caches_off, v5tej_clean_caches
	@ any other Marvell ARMv5TE
	row	0x56050000, 0xff0f0000, v4_mmu_caches_on, v4_mmu_caches_off, v5tej_clean_caches
	@ Faraday FA526
	row	0x66015261, 0xff01fff1, fa526_mmu_caches_on, v4_mmu_caches_off, fa526_clean_caches
	@ any ARMv4T
	row	0x00020000, 0x000f0000, v4_mmu_caches_on, v4_mmu_caches_off, v4_clean_caches
	@ any ARMv5TE
	row	0x00050000, 0x000f0000, v4_mmu_caches_on, v4_mmu_caches_off, v4_clean_caches
	@ any ARMv5TEJ
	row	0x00060000, 0x000f0000, v4_mmu_caches_on, v4_mmu_caches_off, v5tej_clean_caches
	@ ARM11 that calls itself ARMv6
	row	0x0007b000, 0x000ff000, v6_mmu_caches_on, v4_mmu_caches_off, v6_clean_caches
	@ any core with feature registers: ARMv7 and later, and the ARM1176
	row	0x000f0000, 0x000f0000, v7_mmu_caches_on, v7_mmu_caches_off, v7_clean_caches
	@ anything else runs with the caches as it found them; this row ends every search
	row	0x00000000, 0x00000000
