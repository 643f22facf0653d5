# The decoding half of liblzma, from the source that fetch_package.sh unpacked. The tests link the same build of it.
set(LIBLZMA_ROOT ${PROJECT_SOURCE_DIR}/build/deps/liblzma)
set(lzma ${LIBLZMA_ROOT}/src/liblzma)

set(lzma_sources
    check/check.c check/crc32_fast.c check/crc32_table.c
    common/block_buffer_decoder.c common/block_decoder.c common/block_header_decoder.c common/block_util.c
    common/common.c common/filter_common.c common/filter_decoder.c common/filter_flags_decoder.c common/index_hash.c
    common/stream_flags_common.c common/stream_flags_decoder.c common/vli_decoder.c common/vli_size.c
    lz/lz_decoder.c lzma/lzma_decoder.c lzma/lzma2_decoder.c
    simple/arm.c simple/simple_coder.c simple/simple_decoder.c)
list(TRANSFORM lzma_sources PREPEND ${lzma}/)

add_library(lzma STATIC ${lzma_sources})
target_include_directories(lzma SYSTEM PUBLIC ${lzma}/api)
target_include_directories(lzma PRIVATE
    ${LIBLZMA_ROOT}/src/common ${lzma}/check ${lzma}/common ${lzma}/delta ${lzma}/lz ${lzma}/lzma ${lzma}/rangecoder
    ${lzma}/simple)
target_compile_definitions(lzma PRIVATE
    NDEBUG HAVE_STDBOOL_H HAVE_STDINT_H HAVE___BUILTIN_ASSUME_ALIGNED
    HAVE_CHECK_CRC32 HAVE_DECODER_ARM HAVE_DECODER_LZMA2)

if(CMAKE_CROSSCOMPILING)
    # These three files are nearly all of a boot; `make bench` shows what a change here does. Without -fbuiltin the
    # CRC32 loop calls memcpy for every word. The passes that are switched off keep more values alive in the LZMA loop
    # than there are registers.
    set_property(SOURCE ${lzma}/check/crc32_fast.c ${lzma}/lzma/lzma_decoder.c ${lzma}/simple/arm.c
        PROPERTY COMPILE_OPTIONS -O2 -mtune=cortex-a15 -fbuiltin
        -fno-schedule-insns -fno-gcse -fno-tree-coalesce-vars -fno-guess-branch-probability)
endif()
