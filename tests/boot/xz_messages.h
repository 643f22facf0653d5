/*
 * Expected texts that the decoder tests compare as whole strings, so a wording changed in the
 * decoder has to change here as well.
 */
#pragma once

#include <string>

namespace orvex::test {

inline const std::string OUT_OF_MEMORY = "XZ decompressor ran out of memory";
inline const std::string WRONG_MAGIC = "Input is not in the XZ format (wrong magic bytes)";
inline const std::string UNSUPPORTED = "Input was encoded with settings that are not supported by this XZ decoder";
inline const std::string CORRUPT = "XZ-compressed data is corrupt";

} // namespace orvex::test
