#pragma once

#include "support/bytes.h"

#include <cstdint>

namespace orvex {

using error_routine = void (*)(const char* message);

// Decodes the XZ stream at the start of `input`, which must fill `output` exactly; what follows the stream is not
// looked at. All working memory comes from the heap. Returns 0, or -1 after `report_error` has been called.
//
// Up to HISTORY_GRANULE - 1 bytes past the output's end are borrowed during the call, and put back.
std::int32_t decompress_xz_buffer(byte_view input, byte_span output, error_routine report_error);

} // namespace orvex
