// Every processor register, maintenance operation and bit that the image uses. Shared by assembly and C++.
#pragma once

// clang-format off

// Program status registers.
#define PSR_MODE_MASK           0x1f
#define PSR_MODE_SVC            0x13
#define PSR_MODE_HYP            0x1a
#define PSR_MODE_PRIVILEGED     0x03 // user mode alone has both of these bits clear
#define PSR_F                   (1 << 6)
#define PSR_I                   (1 << 7)
#define PSR_A                   (1 << 8)

// Coprocessor 15 is addressed by   opc1, CRn, CRm, opc2.

// Identification.
#define MIDR                        0, c0, c0, 0
#define CTR                         0, c0, c0, 1
#define MPIDR                       0, c0, c0, 5
#define ID_PFR1                     0, c0, c1, 1
#define ID_MMFR0                    0, c0, c1, 4
#define ID_MMFR1                    0, c0, c1, 5

// Control and translation.
#define SCTLR                       0, c1, c0, 0
#define TTBR0                       0, c2, c0, 0
#define TTBCR                       0, c2, c0, 2
#define DACR                        0, c3, c0, 0

// The protection unit of ARMv3 and ARMv4. ARMv3 has the data side only, which serves instructions too.
#define MPU_DATA_CACHEABLE          0, c2, c0, 0
#define MPU_CODE_CACHEABLE          0, c2, c0, 1
#define MPU_BUFFERABLE              0, c3, c0, 0
#define MPU_DATA_ACCESS             0, c5, c0, 0
#define MPU_CODE_ACCESS             0, c5, c0, 1
#define MPU_DATA_REGION_7           0, c6, c7, 0
#define MPU_CODE_REGION_7           0, c6, c7, 1

// Maintenance.
#define INVALIDATE_V3_CACHE         0, c7, c0, 0
#define INVALIDATE_ICACHE           0, c7, c5, 0
#define INSTRUCTION_BARRIER         0, c7, c5, 4
#define INVALIDATE_BRANCH_PREDICTOR 0, c7, c5, 6
#define INVALIDATE_DCACHE           0, c7, c6, 0
#define INVALIDATE_BOTH_CACHES      0, c7, c7, 0
#define DATA_BARRIER                0, c7, c10, 4 // before ARMv6: drain the write buffer
#define CLEAN_INVALIDATE_DCACHE     0, c7, c14, 0
#define CLEAN_INVALIDATE_BY_ADDRESS 0, c7, c14, 1
#define CLEAN_INVALIDATE_BY_INDEX   0, c7, c14, 2
#define TEST_CLEAN_INVALIDATE       0, c7, c14, 3
#define CLEAN_INVALIDATE_UNIFIED    0, c7, c15, 0
#define INVALIDATE_TLB              0, c8, c7, 0

// Hypervisor mode.
#define VPIDR                       4, c0, c0, 0
#define VMPIDR                      4, c0, c0, 5
#define HSCTLR                      4, c1, c0, 0
#define HCR                         4, c1, c1, 0
#define HDCR                        4, c1, c1, 1
#define HCPTR                       4, c1, c1, 2
#define HSTR                        4, c1, c1, 3
#define HVBAR                       4, c12, c0, 0
#define ICC_HSRE                    4, c12, c9, 5
#define ICH_HCR                     4, c12, c11, 0

// SCTLR; HSCTLR has M, C and TE in the same places.
#define SCTLR_M                 (1 << 0)  // MMU or protection unit
#define SCTLR_A                 (1 << 1)  // alignment check
#define SCTLR_C                 (1 << 2)  // data cache
#define SCTLR_W                 (1 << 3)  // write buffer
#define SCTLR_P                 (1 << 4)  // before ARMv7: 32-bit exception handlers
#define SCTLR_D                 (1 << 5)  // before ARMv7: 32-bit data addresses
#define SCTLR_CP15BEN           (1 << 5)  // ARMv7: the coprocessor barriers work
#define SCTLR_ITD               (1 << 7)
#define SCTLR_SED               (1 << 8)
#define SCTLR_I                 (1 << 12) // instruction cache
#define SCTLR_RR                (1 << 14) // round-robin replacement
#define SCTLR_WXN               (1 << 19)
#define SCTLR_UWXN              (1 << 20)
#define SCTLR_U                 (1 << 22) // unaligned access
#define SCTLR_TRE               (1 << 28) // TEX remap
#define SCTLR_TE                (1 << 30) // exceptions are taken in Thumb state

#define TTBCR_N                 0x7
#define TTBCR_PD0               (1 << 4)
#define TTBCR_EAE               0x80000000

#define DACR_ALL_MANAGER        0xffffffff
#define DACR_DOMAIN_0_CLIENT    0xfffffffd

#define MPU_REGION_ALL_MEMORY   0x3f // base 0, 4 GiB, enabled
#define MPU_ONLY_REGION_7       (1 << 7)
#define MPU_REGION_7_FULL_ACCESS (3 << 14)

// The cache type register before ARMv7 ...
#define CTR_DLEN_SHIFT          12
#define CTR_DLEN_MASK           0x3
#define CTR_DSIZE_M             (1 << 14)
#define CTR_DSIZE_SHIFT         18
#define CTR_DSIZE_MASK          0x7
// ... and from ARMv7 on.
#define CTR_DMINLINE_SHIFT      16
#define CTR_DMINLINE_MASK       0xf

#define ID_MMFR0_VMSA           0x0000000f
#define ID_MMFR0_VMSA_LPAE      5
#define ID_MMFR0_VMSA_HIGHEST   7 // the field is signed
#define ID_MMFR1_WHOLE_CACHE    0x000f0000
#define ID_PFR1_GIC             0xf0000000

#define HDCR_HPMN               0x1f
#define ICC_HSRE_SRE            (1 << 0)
#define ICC_HSRE_ENABLE         (1 << 3)

// First-level section descriptors.
#define SECTION_SHIFT           20
#define SECTION_TYPE            0x2
#define SECTION_B               (1 << 2)
#define SECTION_C               (1 << 3)
#define SECTION_XN              (1 << 4) // execute-never on ARMv7; older cores want it set
#define SECTION_FULL_ACCESS     (3 << 10)

// clang-format on
