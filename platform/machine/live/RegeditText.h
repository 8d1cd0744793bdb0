#pragma once

// The text that Wine's `reg export` writes and `reg import` reads ("Windows Registry Editor
// Version 5.00", UTF-16LE): how a running Wine hands out and takes in a part of its registry.

#include "machine/registry/RegistryFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// One section of an export: a key's full path ("HKEY_LOCAL_MACHINE\Software\...") and its values
// in the order given.
struct RegeditKey {
    std::u16string path;
    std::vector<RegistryValue> values;
};

// The sections of an exported file; nullopt when the bytes are not such a file.
std::optional<std::vector<RegeditKey>> parseRegedit(std::string_view bytes);

// One change for an import.
struct RegeditChange {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    std::u16string key; // full path
    RegistryValue value; // for SetValue; its name alone for DeleteValue
};

// The file that makes `changes` when imported, in order. Data is written as hex of its type, so
// that every byte arrives as it was given. nullopt for a key path that the format cannot carry.
std::optional<std::string> formatRegedit(const std::vector<RegeditChange>& changes);

} // namespace machine
