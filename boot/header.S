/* The first page of the file: code to a boot loader that jumps here, a PE/COFF header to UEFI firmware. */

#include "boot/startup.inc"

	.equ		PE_MACHINE_THUMB, 0x01c2
	.equ		PE_EXECUTABLE_32_BIT_STRIPPED, 0x0306
	.equ		PE_MAGIC_PE32, 0x010b
	.equ		PE_SUBSYSTEM_EFI_APPLICATION, 10
	.equ		PE_DIRECTORY_COUNT, 6
	.equ		PE_CODE_READ_EXECUTE, 0x60000020
	.equ		PE_DATA_READ_WRITE, 0xc0000040

@ A link-time address or size. The image is linked at 0, so this difference is the value itself, but unlike a plain
@ `.word` it asks for no relocation.
.macro link_value value
	.word		\value - .Lfirst_byte
.endm

.macro pe_section name, memory_size, start, file_size, characteristics
	.ascii		"\name\0\0\0"
	link_value	\memory_size
	link_value	\start			@ VirtualAddress
	link_value	\file_size
	link_value	\start			@ PointerToRawData
	.word		0, 0			@ no relocations, no line numbers
	.hword		0, 0
	.word		\characteristics
.endm

	.section	.image_header, "ax"

landmark image_header
.Lfirst_byte:
	@ This instruction's first two bytes are "MZ". The second one undoes the first.
	eor		r5, r5, #0x4d000
	eor		r5, r5, #0x4d000
	.rept		6
	mov		r0, r0
	.endr
	b		startup_entry

	.word		BOOT_MAGIC
	.word		0			@ load address: anywhere
	link_value	file_end
	.word		BYTE_ORDER_MARKER
	.word		TABLE_FOLLOWS_MARKER
	link_value	boot_loader_table
	link_value	.Lpe_signature

.Lpe_signature:
	.ascii		"PE\0\0"
	.hword		PE_MACHINE_THUMB	@ what UEFI wants for 32-bit ARM, even for A32 code
	.hword		2			@ NumberOfSections
	.word		0, 0, 0			@ no time stamp, no symbols
	.hword		.Lsections - .Loptional_header
	.hword		PE_EXECUTABLE_32_BIT_STRIPPED

.Loptional_header:
	.hword		PE_MAGIC_PE32
	.byte		0x02, 0x14		@ linker version
	link_value	text_size		@ SizeOfCode
	link_value	data_memory_size	@ SizeOfInitializedData
	.word		0			@ SizeOfUninitializedData
	link_value	pe_entry		@ AddressOfEntryPoint
	link_value	text_start		@ BaseOfCode
	link_value	data_start		@ BaseOfData
	.word		0			@ ImageBase
	.word		PE_SECTION_ALIGNMENT
	.word		PE_FILE_ALIGNMENT
	.hword		0, 0			@ operating system version
	.hword		3, 0			@ image version
	.hword		0, 0			@ subsystem version
	.word		0			@ Win32VersionValue
	link_value	image_memory_size	@ SizeOfImage
	.word		CODE_OFFSET		@ SizeOfHeaders
	.word		0			@ CheckSum
	.hword		PE_SUBSYSTEM_EFI_APPLICATION
	.hword		0			@ DllCharacteristics
	.word		0, 0, 0, 0		@ stack and heap, reserved and committed
	.word		0			@ LoaderFlags
	.word		PE_DIRECTORY_COUNT
	.space		PE_DIRECTORY_COUNT * 8	@ all empty: no imports, no base relocations

.Lsections:
	pe_section	.text, text_size, text_start, text_size, PE_CODE_READ_EXECUTE
	pe_section	.data, data_memory_size, data_start, data_file_size, PE_DATA_READ_WRITE

	armv7		nop
	armv7		nop
	.org		CODE_OFFSET, 0
