#pragma once

// The keys of one registry file, whatever keeps them (Wine's text file, the copy a running Wine
// server holds, a regf hive), with the face that readers of a few known keys need: whole values,
// looked up by path and name. Paths are relative to the file's root, components separated by a
// single backslash; key and value names compare without regard to case.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class RegistryKeys {
public:
    virtual ~RegistryKeys() = default;

    virtual bool hasKey(std::u16string_view path) const = 0;
    // Direct subkeys and values, in the file's order.
    virtual std::vector<std::u16string> subkeys(std::u16string_view path) const = 0;
    virtual std::vector<RegistryValue> values(std::u16string_view path) const = 0;
    virtual std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const = 0;
    // The key's class and time (its counts need not be filled), nullopt where it does not exist. A
    // store that keeps neither gives them empty.
    virtual std::optional<RegistryKeyInfo> header(std::u16string_view path) const
    {
        return hasKey(path) ? std::optional<RegistryKeyInfo>(RegistryKeyInfo{}) : std::nullopt;
    }

    // What a look at values() tells, which a store of keys of many values answers without a copy
    // of them: whether the key holds any, and the place of the one named `name` among them.
    virtual bool hasValues(std::u16string_view path) const { return !values(path).empty(); }
    virtual std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const
    {
        const std::vector<RegistryValue> all = values(path);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (registry_text::equalFolded(all[i].name, name))
                return i;
        return std::nullopt;
    }
    // Whether a value set anew goes at the place it is given (a hive, Wine's text file), not after the last: only
    // then does a value's place need keeping.
    virtual bool keepsPlaces() const { return false; }
};

// The same keys in a change: each edit returns false where the key (for deleteValue, the value)
// does not exist or the name is not one a key can hold, and then changes nothing.
class RegistryEdit : public RegistryKeys {
public:
    // A value set under the name of an existing one keeps that one's place and spelling; a new one
    // goes at `position` where the store keeps places (a hive, a text file), else after the last.
    virtual bool setValue(std::u16string_view path, RegistryValue value, std::size_t position = SIZE_MAX) = 0;
    virtual bool deleteValue(std::u16string_view path, std::u16string_view name) = 0;
    // Creates the key and any missing parent; true where it exists already.
    virtual bool createKey(std::u16string_view path) = 0;
    // The same, a new key getting `className` where the store keeps classes.
    virtual bool createKeyOfClass(std::u16string_view path, std::u16string_view className)
    {
        (void)className;
        return createKey(path);
    }
    // Only a key without subkeys.
    virtual bool deleteKey(std::u16string_view path) = 0;
    // Gives the key the time it had (a change taken back); false where the store keeps no times.
    virtual bool setTime(std::u16string_view path, RegistryTime time)
    {
        (void)path;
        (void)time;
        return false;
    }
};

} // namespace machine
