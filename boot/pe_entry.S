/* Where UEFI firmware enters the image. */

#include "boot/startup.inc"

	.text

@ Compiled code must not run before the absolute words are right.
@ Takes: r0 = image handle, r1 = system table. Returns what firmware_entry returns, straight to the firmware.
routine pe_entry
	push		{r0, r1, r9, lr}
	bl		apply_relocations
	pop		{r0, r1, r9, lr}
	b		firmware_entry
end_routine
