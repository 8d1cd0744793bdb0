#pragma once

// The parts of a parsed registry file, shared by its reader, its index and its edits.

#include "machine/RegistryFile.h"

#include <unordered_map>

namespace machine {

struct RegistryFile::Body {
    struct Line {
        std::string text; // the file's own text; empty for a value that must be written anew
        int value = -1;
        bool time = false;
    };
    std::vector<Line> lines;
    std::vector<RegistryValue> values;
    // Folded name -> position, for keys with many values; built on first lookup.
    mutable std::unordered_map<std::u16string, std::size_t> byName;
};

struct RegistryFile::Section {
    std::u16string path;
    std::u16string folded;
    // Offsets in the parsed bytes: the section runs from `begin` to `end`, its body from `bodyBegin`.
    std::size_t begin = 0, bodyBegin = 0, end = 0, pathBegin = 0, pathEnd = 0;
    bool edited = false;
    std::string rawPath; // the escaped path between the brackets, once edited
    std::string leading; // written before an edited section
    RegistryTime time;
    std::u16string className;
    mutable std::shared_ptr<Body> body;
    mutable std::string rendered;
    mutable bool renderedValid = false;
};

// The sections in the order of their paths, where a key's subkeys follow it as one run.
struct RegistryFile::Index {
    std::vector<std::uint32_t> order;
    // The last lookup and the last listing of subkeys, for the runs of calls on one key.
    mutable std::u16string foundPath;
    mutable Found found;
    mutable bool hasFound = false;
    mutable std::u16string childrenPath;
    mutable std::vector<std::u16string> childNames;
    mutable bool hasChildren = false;
};


namespace registry_index {

// Orders paths as Wine writes its keys: depth first, siblings by their folded names.
int comparePaths(std::u16string_view a, std::u16string_view b);
// A path of names that are not empty.
bool validPath(std::u16string_view path);
// Whether `path` lies below `key` (every path lies below the root, "").
bool isBelow(std::u16string_view path, std::u16string_view key);
// The sections in path order; `duplicate`, where given, is set when two sections name one key.
std::shared_ptr<const RegistryFile::Index> buildIndex(const std::vector<std::shared_ptr<RegistryFile::Section>>& sections,
                                                      bool* duplicate);

} // namespace registry_index

} // namespace machine
