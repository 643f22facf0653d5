#pragma once

#include "tests/common/files.h"

#include <map>
#include <optional>

namespace orvex::test {

// Compiles a tree from the source of its root node's body, and of what stands before the root.
bytes compile_tree(const std::string& root, const std::string& reservations = "");

// A tree that names 16 MiB of memory in its node "/memory", and has "/chosen" before that and "/last" behind it.
bytes memory_tree(std::uint32_t start);

std::optional<bytes> property_of(const void* tree, const char* node_path, const char* name);

// The tree with one big-endian word replaced.
bytes with_word(bytes tree, std::size_t offset, std::uint32_t value);

// The tree with another length stated for one property.
bytes with_length(const bytes& tree, const char* node_path, const char* name, std::uint32_t length);

// The tree with two bytes put in front of its structure block.
bytes with_misaligned_structure(bytes tree);

// memory_tree(start) with each kind of damage that libfdt does not notice, by a description of it.
std::map<std::string, bytes> unsafe_trees(std::uint32_t start);

} // namespace orvex::test
