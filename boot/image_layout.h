// The numbers that shape the file and the memory around it. Shared by assembly, the linker script and C++.
#pragma once

// clang-format off

#define BOOT_MAGIC              0x016f2818
#define BYTE_ORDER_MARKER       0x04030201
#define TABLE_FOLLOWS_MARKER    0x45454545
#define KERNEL_SIZES_TAG        0x5a534c4b // "KLSZ"

#define CODE_OFFSET             0x1000
#define PE_SECTION_ALIGNMENT    0x1000
#define PE_FILE_ALIGNMENT       0x200

#define TEXT_OFFSET             0x8000     // from the start of RAM to the kernel
#define PAGE_TABLE_SIZE         0x4000     // directly below the kernel
#define STARTUP_STACK_SIZE      0x1000
#define DECOMPRESSION_HEAP_SIZE 0x10000

// Without a device tree that says otherwise, RAM starts at our own address rounded down to this.
#define RAM_START_ALIGNMENT     0x8000000

// A self-copy lands at the kernel's end plus the gap, rounded down to the alignment. That leaves at least their
// difference untouched for the code that is doing the copy.
#define SELF_COPY_GAP           0x900
#define SELF_COPY_ALIGNMENT     0x100
#define SELF_COPY_STEP          32

// The decoder rounds its history up to a multiple of this, and so touches bytes just past the kernel's end.
#define HISTORY_GRANULE         16

#define HYP_VECTORS_ALIGNMENT   32

// The most that a kernel and its zero-initialised area may take on the UEFI road. scripts/pack_image.sh reads this.
#define UEFI_KERNEL_ROOM        0x1ffb000

// clang-format on
