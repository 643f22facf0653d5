/*
 * Walks a flattened device tree in place, token by token, without copying or allocating.
 * tree_size() checks the pointer and the magic number, and has to accept a tree before
 * find_property() may follow its header. The views returned point into the tree itself.
 */
#include "tests/probe/tree_reader.h"

#include "support/address.h"

namespace probe {
namespace {

using orvex::load_be32;

constexpr std::uint32_t MAGIC = 0xD00D'FEED;
constexpr std::size_t TOTAL_SIZE_FIELD = 4;
constexpr std::size_t STRUCTURE_OFFSET_FIELD = 8;
constexpr std::size_t STRINGS_OFFSET_FIELD = 12;

enum token : std::uint32_t {
    BEGIN_NODE = 1,
    END_NODE = 2,
    PROPERTY = 3,
    NOTHING = 4,
};

std::string_view text_at(const std::uint8_t* place) {
    return reinterpret_cast<const char*>(place);
}

} // namespace

std::uint32_t tree_size(const std::uint8_t* tree) {
    return tree != nullptr && load_be32(tree) == MAGIC ? load_be32(tree + TOTAL_SIZE_FIELD) : 0;
}

orvex::byte_view find_property(const std::uint8_t* tree, std::string_view node, std::string_view property) {
    const std::uint8_t* const strings = tree + load_be32(tree + STRINGS_OFFSET_FIELD);
    const std::uint8_t* next = tree + load_be32(tree + STRUCTURE_OFFSET_FIELD);
    const auto take_word = [&next] { return load_be32((next += 4) - 4); };
    int depth = 0;
    bool in_node = false;
    for (;;) {
        switch (take_word()) {
        case BEGIN_NODE: {
            const std::string_view name = text_at(next);
            // The root has depth 1, so its children have depth 2. Comparing the beginning lets
            // "pcie" match "pcie@10000000".
            in_node = ++depth == 2 && name.size() >= node.size() && std::string_view{name.data(), node.size()} == node;
            // The name's zero counts before padding to whole words: "chosen" takes 7 bytes and
            // advances by 8.
            next += orvex::round_up(name.size() + 1, 4);
            break;
        }
        case END_NODE:
            --depth;
            break;
        case PROPERTY: {
            const std::uint32_t size = take_word();
            if (size > tree_size(tree)) // some tests hand over a damaged tree
                return {};
            // The name's offset is taken before in_node is tested, since it must be consumed in
            // other nodes too for the walk to stay in step.
            if (text_at(strings + take_word()) == property && in_node)
                return {next, size};
            next += orvex::round_up(size, 4);
            break;
        }
        case NOTHING:
            break;
        // The end token lands here, as does an unknown one.
        default:
            return {};
        }
    }
}

} // namespace probe
