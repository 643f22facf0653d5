# The bare-metal cross toolchain. Only its compilers and headers are used; none of its libraries is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# One image serves ARMv4 to ARMv7. Enumerations are as wide as in the libfdt that we link.
set(target_flags "-march=armv4 -marm -mfloat-abi=soft -mno-unaligned-access -fno-short-enums -ffreestanding")
set(CMAKE_ASM_FLAGS_INIT "${target_flags}")
set(CMAKE_C_FLAGS_INIT "${target_flags}")
set(CMAKE_CXX_FLAGS_INIT "${target_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
