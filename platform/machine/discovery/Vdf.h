#pragma once

// Valve's KeyValues text, as Steam writes libraryfolders.vdf and appmanifest_*.acf: a key in
// quotes, then either its value in quotes or a block of further keys in braces.
//
//     "libraryfolders"
//     {
//         "0"
//         {
//             "path"      "/home/deck/.local/share/Steam"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::discovery {

struct VdfNode {
    std::string key;
    std::string value;             // a key's value; empty for a block
    std::vector<VdfNode> children; // a block's keys, in the file's order
    bool block = false;

    // The first key of this block named `name` in any letter case, as Steam looks keys up.
    const VdfNode* find(std::string_view name) const;
};

// A block of the keys at the top of `text`; nullopt where it is no KeyValues text (braces that
// do not pair, a key without a value, blocks nested deeper than Steam's files ever are).
std::optional<VdfNode> parseVdf(std::string_view text);

} // namespace machine::discovery
