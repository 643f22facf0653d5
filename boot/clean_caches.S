/* Making what the image has written visible to memory and to instruction fetches. */

#include "boot/caches.inc"

	.equ		MPU_LAST_SEGMENT, 7 << 5
	.equ		MPU_SEGMENT_STEP, 1 << 5
	.equ		MPU_LAST_INDEX, 63 << 26
	.equ		MPU_INDEX_STEP, 1 << 26

	.equ		V4_ASSUMED_CACHE_SIZE, 0x8000
	.equ		V4_ASSUMED_LINE, 32
	.equ		V4_SMALLEST_CACHE_SIZE, 512	@ the cache type register gives shifts of these two
	.equ		V4_SHORTEST_LINE, 8
	.equ		V4_LONGEST_LINE, 64

.macro return_if_caches_pending
	tst		r4, #caches_pending_flag
	return		ne
.endm

	.section	.clean_caches, "ax"

@ Takes: r0 = start, r1 = end (exclusive; 0 is the top of memory). Only ARMv7 needs the range; the other families
@ treat the whole cache. While caches_pending_flag is set, the data cache is left alone.
@ Changes: r0-r3, r9-r12, flags.
routine clean_caches
	mov		r11, r1
	mov		r3, #ROW_CLEAN
	b		cache_op_dispatch
end_routine

routine v4_mpu_clean_caches
	return_if_caches_pending
	mov		r1, #MPU_LAST_SEGMENT
.Lnext_segment:
	orr		r0, r1, #MPU_LAST_INDEX
.Lnext_index:
	cp15_write	r0, CLEAN_INVALIDATE_BY_INDEX
	subs		r0, r0, #MPU_INDEX_STEP
	bhs		.Lnext_index
	subs		r1, r1, #MPU_SEGMENT_STEP
	bhs		.Lnext_segment
	mov		r0, #0
	cp15_write	r0, INVALIDATE_ICACHE
	cp15_write	r0, DATA_BARRIER
	return
end_routine

@ This cache is write-through, so there is nothing to write back.
routine v3_clean_caches
	return_if_caches_pending
	mov		r0, #0
	cp15_write	r0, INVALIDATE_V3_CACHE
	return
end_routine

routine v5tej_clean_caches
	return_if_caches_pending
.Lstill_dirty:
	cp15_read	APSR_nzcv, TEST_CLEAN_INVALIDATE
	bne		.Lstill_dirty
	mov		r0, #0
	cp15_write	r0, INVALIDATE_ICACHE
	cp15_write	r0, DATA_BARRIER
	return
end_routine

@ These cores cannot clean the whole cache on request. Reading twice its size pushes every dirty line out.
routine v4_clean_caches
	return_if_caches_pending
	mov		r2, #(2 * V4_ASSUMED_CACHE_SIZE)	@ r2 = bytes to read
	mov		r3, #V4_ASSUMED_LINE		@ r3 = line length
	cp15_read	r0, CTR
	cmp		r0, r9				@ a core without the register answers with its MIDR
	beq		.Ldisplace

	mov		r1, r0, lsr #CTR_DSIZE_SHIFT
	and		r1, r1, #CTR_DSIZE_MASK
	mov		r2, #(2 * V4_SMALLEST_CACHE_SIZE)
	mov		r2, r2, lsl r1
	tst		r0, #CTR_DSIZE_M
	addne		r2, r2, r2, lsr #1
	mov		r1, r0, lsr #CTR_DLEN_SHIFT
	and		r1, r1, #CTR_DLEN_MASK
	mov		r3, #V4_SHORTEST_LINE
	mov		r3, r3, lsl r1
.Ldisplace:
	adr		r1, v4_clean_caches
	bic		r1, r1, #(V4_LONGEST_LINE - 1)
.Lnext_read:
	ldr		r0, [r1], r3
	subs		r2, r2, r3
	bhi		.Lnext_read
	mov		r0, #0
	cp15_write	r0, INVALIDATE_ICACHE
	cp15_write	r0, INVALIDATE_DCACHE
	cp15_write	r0, DATA_BARRIER
	return
end_routine

routine fa526_clean_caches
	return_if_caches_pending
	mov		r0, #0
	cp15_write	r0, CLEAN_INVALIDATE_DCACHE
	cp15_write	r0, INVALIDATE_ICACHE
	cp15_write	r0, DATA_BARRIER
	return
end_routine

routine v6_clean_caches
	mov		r0, #0
	tst		r4, #caches_pending_flag
	bne		.Ldata_done
	cp15_write	r0, CLEAN_INVALIDATE_DCACHE
.Ldata_done:
	cp15_write	r0, INVALIDATE_ICACHE
	bne		.Lunified_done
	cp15_write	r0, CLEAN_INVALIDATE_UNIFIED
.Lunified_done:
	cp15_write	r0, DATA_BARRIER
	return
end_routine

routine v7_clean_caches
	enable_cp15_barriers r1
	mov		r10, #0
	tst		r4, #caches_pending_flag
	bne		.Lsynchronise
	cp15_read	r1, ID_MMFR1
	tst		r1, #ID_MMFR1_WHOLE_CACHE
	beq		.Lby_line
	cp15_write	r10, CLEAN_INVALIDATE_DCACHE
	b		.Lsynchronise

.Lby_line:
	cp15_read	r1, CTR
	mov		r1, r1, lsr #CTR_DMINLINE_SHIFT
	and		r1, r1, #CTR_DMINLINE_MASK
	mov		r2, #4
	mov		r2, r2, lsl r1			@ r2 = line length
	sub		r3, r2, #1
	bic		r0, r0, r3
	cmp		r0, r11				@ or an empty range at 0 would be all of memory
	beq		.Lsynchronise
	sub		r11, r11, #1			@ r11 = last byte
.Lnext_line:
	cmp		r0, r11
	bhi		.Lsynchronise
	cp15_write	r0, CLEAN_INVALIDATE_BY_ADDRESS
	adds		r0, r0, r2
	bcc		.Lnext_line

.Lsynchronise:
	cp15_write	r10, DATA_BARRIER
	cp15_write	r10, INVALIDATE_ICACHE
	cp15_write	r10, DATA_BARRIER
	cp15_write	r10, INSTRUCTION_BARRIER
	return
end_routine
