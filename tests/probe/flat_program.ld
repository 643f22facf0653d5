/* A flat file that starts at its first byte. With a LINK_ADDRESS of 0 it has to run wherever it is put. */
ENTRY(first_byte)

SECTIONS
{
	.text LINK_ADDRESS : {
		first_byte = .;
		KEEP(*(.start))
		*(.text .text.* .rodata .rodata.*)
	}
	.data : { *(.got .got.plt .data .data.* .bss .bss.*) }
	/DISCARD/ : { *(.ARM.exidx* .ARM.extab*) }
}

ASSERT(LINK_ADDRESS != 0 || SIZEOF(.data) == 0, "a program that runs anywhere can have no variables or absolute words")
