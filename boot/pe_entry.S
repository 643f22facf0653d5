/* Where UEFI firmware enters the image. */

#include "boot/startup.inc"

	.text

@ Returns: EFI_UNSUPPORTED.
routine pe_entry
	mov		r0, #0x80000003
	armv7		bx lr
end_routine
