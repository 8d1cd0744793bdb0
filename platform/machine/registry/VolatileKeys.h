#pragma once

// The volatile keys of one registry file: kept in this process's memory beside the file, never
// written to it, gone when the process ends. Paths and names are as in RegistryFile (relative to
// the file's root, compared without regard to case). A volatile key lies below a key of the file
// or below another volatile key; every key below a volatile one is volatile.

#include "machine/registry/RegistryFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class VolatileKeys {
public:
    struct Key {
        std::u16string path; // with the case it was created with
        std::u16string className;
        RegistryTime written;
        std::vector<RegistryValue> values; // in the order they were first set
    };

    bool empty() const { return m_keys.empty(); }
    const Key* find(std::u16string_view path) const;
    // Whether `path` is a volatile key or lies below one.
    bool covers(std::u16string_view path) const;

    // Makes the key; its parent must exist already (in the file or here). An existing one is kept.
    const Key& create(std::u16string_view path, std::u16string_view className, RegistryTime time);
    enum class DeleteResult { Deleted, Missing, HasSubkeys };
    DeleteResult remove(std::u16string_view path);

    // The names of the direct volatile subkeys of `path` (a key of either kind), in creation order.
    std::vector<std::u16string> subkeys(std::u16string_view path) const;
    bool hasSubkeys(std::u16string_view path) const;

    // As RegistryFile's: false where the key (for deleteValue, the value) does not exist.
    bool setValue(std::u16string_view path, RegistryValue value, RegistryTime time);
    bool deleteValue(std::u16string_view path, std::u16string_view name, RegistryTime time);

private:
    struct Entry {
        std::u16string folded;
        Key key;
    };
    Entry* entry(std::u16string_view path);
    const Entry* entry(std::u16string_view path) const;

    std::vector<Entry> m_keys; // few: looked through in order
};

} // namespace machine
