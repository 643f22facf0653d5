#pragma once

#include "tests/common/files.h"

#include <optional>

namespace orvex::test {

// Compiles a tree from the source of its root node's body, and of what stands before the root.
bytes compile_tree(const std::string& root, const std::string& reservations = "");

std::optional<bytes> property_of(const void* tree, const char* node_path, const char* name);

} // namespace orvex::test
