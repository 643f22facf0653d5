/*
 * The whole file and the memory behind it. It is linked at 0, so file offset, PE address and link address are one
 * number. Passed through the C preprocessor; scripts/link_image.sh supplies the payload and KERNEL_BSS.
 */

#include "boot/image_layout.h"

ENTRY(image_header)

PHDRS
{
	text PT_LOAD FLAGS(5);
	data PT_LOAD FLAGS(6);
}

SECTIONS
{
	.header 0 : { KEEP(*(.image_header)) } :text

	.text : {
		text_start = .;
		KEEP(*(.startup))

		/* boot/startup.inc names these words. */
		layout_words = .;
		LONG(layout_words)
		LONG(bss_start)
		LONG(bss_end)
		LONG(relocations_start)
		LONG(relocations_end)
		layout_stack_top = .;
		LONG(startup_stack_top - layout_stack_top)
		LONG(file_end - layout_stack_top)
		/* Headroom: a kernel this far above the start-up code is well clear of the image and its heap. */
		LONG(bss_end - startup_restart + PAGE_TABLE_SIZE + 1M)
		layout_size_word = .;
		LONG(payload_size_word - layout_size_word)

		KEEP(*(.caches_on))
		KEEP(*(.cache_table))
		KEEP(*(.caches_off))
		KEEP(*(.clean_caches))
		old_place_code_end = .;
		KEEP(*(.handover))
		KEEP(*(.hyp_service))
		HIDDEN(uncached_code_end = .);
		KEEP(*(.apply_relocations))

		*(.text .text.*)
		*(.glue_7 .glue_7t .vfp11_veneer .v4_bx .plt .iplt)
		. = ALIGN(4);
		text_end = .;
	}
	HIDDEN(uncached_code_start = startup_relocated);

	.rodata : {
		/* Records of [length in words, tag, values], ended by a zero word. */
		boot_loader_table = .;
		LONG(6)
		LONG(KERNEL_SIZES_TAG)
		LONG(payload_size_word)
		HIDDEN(kernel_bss_word = .);
		LONG(KERNEL_BSS)
		LONG(TEXT_OFFSET)
		LONG(DECOMPRESSION_HEAP_SIZE)
		LONG(0)

		*(.rodata .rodata.*)
	}

	.rel.dyn ALIGN(4) : {
		relocations_start = .;
		*(.rel.*)
		relocations_end = .;
	}

	.payload : {
		HIDDEN(kernel_payload = .);
		KEEP(*(.payload))
		HIDDEN(payload_size_word = . - 4);
	}

	.data ALIGN(PE_SECTION_ALIGNMENT) : {
		data_start = .;
		*(.got .got.plt .igot.plt)
		*(.data .data.*)
		. = ALIGN(PE_FILE_ALIGNMENT);
		file_end = .;
	} :data

	.bss (NOLOAD) : {
		bss_start = .;
		*libuefi_stub.a:(.bss .bss.*)
		stub_bss_end = .;
		*(.bss .bss.* .dynbss COMMON)
		. = ALIGN(8);
		bss_end = .;

		startup_stack = .;
		. += STARTUP_STACK_SIZE;
		startup_stack_top = .;
		decompression_heap = .;
		. += DECOMPRESSION_HEAP_SIZE;
		decompression_heap_end = .;
	}

	/* For the PE header. The firmware must set the heap aside too, or it may give that memory to someone else. */
	text_size = ABSOLUTE(data_start - text_start);
	data_file_size = ABSOLUTE(file_end - data_start);
	image_memory_size = ABSOLUTE(ALIGN(ABSOLUTE(decompression_heap_end), PE_FILE_ALIGNMENT));
	data_memory_size = image_memory_size - ABSOLUTE(data_start);

	.init_array : { KEEP(*(.init_array* .preinit_array*)) }

	/* A section that is not named in this script stops the link. */
	.debug_abbrev 0 : { *(.debug_abbrev) }
	.debug_aranges 0 : { *(.debug_aranges) }
	.debug_frame 0 : { *(.debug_frame) }
	.debug_info 0 : { *(.debug_info) }
	.debug_line 0 : { *(.debug_line) }
	.debug_line_str 0 : { *(.debug_line_str) }
	.debug_loclists 0 : { *(.debug_loclists) }
	.debug_rnglists 0 : { *(.debug_rnglists) }
	.debug_str 0 : { *(.debug_str) }
	.ARM.attributes 0 : { *(.ARM.attributes) }
	/DISCARD/ : {
		*(.ARM.exidx* .ARM.extab* .comment .note.*)
		*(.dynamic .dynsym .dynstr .hash .gnu.hash .gnu.version* .interp)
	}
}

ASSERT(SIZEOF(.init_array) == 0,
	"a static constructor would never be run")
ASSERT(stub_bss_end == bss_start,
	"a variable of the UEFI stub has no initialiser, and would be read before the zero-initialised area is cleared")
ASSERT(startup_entry == CODE_OFFSET && text_start == CODE_OFFSET,
	"the code would not start where the headers say")
ASSERT(old_place_code_end - startup_relocated <= SELF_COPY_GAP - SELF_COPY_ALIGNMENT,
	"the self-copy would overwrite code that still runs")
ASSERT(startup_restart < startup_relocated && startup_relocated < layout_words && startup_relocated < apply_relocations,
	"the self-copy would leave behind, or the kernel overwrite, something that is still needed")
ASSERT(startup_unpacked - startup_relocated >= HISTORY_GRANULE,
	"the decoder would touch code that still runs, just past the kernel's end")
ASSERT(uncached_code_start <= startup_unpacked && uncached_code_start <= cache_op_dispatch &&
	uncached_code_start <= caches_off && caches_off < handover_hyp_vectors &&
	handover_hyp_vectors < hyp_service_vectors && hyp_service_vectors < uncached_code_end,
	"code that runs with the MMU off would lie outside the stretch that uefi_handover_entry cleans")
ASSERT(ABSOLUTE(handover_hyp_vectors) % HYP_VECTORS_ALIGNMENT == 0 &&
	ABSOLUTE(hyp_service_vectors) % HYP_VECTORS_ALIGNMENT == 0 && SELF_COPY_STEP % HYP_VECTORS_ALIGNMENT == 0,
	"HVBAR ignores its low bits and would miss the vectors")
ASSERT(text_end - text_start <= 1M,
	"code would lie outside the two sections that build_section_table makes executable")
ASSERT(bss_start == file_end && ABSOLUTE(startup_stack_top) % 8 == 0,
	"the stack would be misaligned, or not where boot loaders are told to leave room")
