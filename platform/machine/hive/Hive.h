#pragma once

// A registry hive file in Windows' own format (regf), read and changed through libhivex. Key paths
// are relative to the hive's root key, components separated by a single backslash; key and value
// names compare without regard to case. Opened for reading, the hive is the file as it was then
// (a change by this program replaces the file, it does not write into it); opened for writing, it
// is a copy in memory that commit() writes out whole.

#include "machine/registry/RegistryFile.h"

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct hive_h;

namespace machine {

class Hive {
public:
    enum class Mode { Read, Write };

    // Null with errno set where hivex does not take the file for a hive.
    static std::unique_ptr<Hive> open(const std::filesystem::path& file, Mode mode);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    bool hasKey(std::u16string_view path) const;
    // The hive keeps no class names that hivex hands out: className is always empty.
    std::optional<RegistryKeyInfo> keyInfo(std::u16string_view path) const;
    // The same without the counts, which cost a reading of the key's subkeys and values.
    std::optional<RegistryKeyInfo> header(std::u16string_view path) const;
    // Only names a path can hold: a damaged hive's empty names or names with a backslash are left out.
    std::vector<std::u16string> subkeys(std::u16string_view path) const;
    std::optional<std::u16string> subkey(std::u16string_view path, std::size_t position) const;
    // In the hive's order. A value whose name hivex cannot decode is left out.
    const std::vector<RegistryValue>& values(std::u16string_view path) const;
    const RegistryValue* value(std::u16string_view path, std::u16string_view name) const;
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const;

    // Changes, for a hive opened for writing; each returns false where the key (for deleteValue,
    // the value) does not exist or hivex fails, and then changes nothing. A value set under the
    // name of an existing one keeps that one's place and spelling; a new one goes at `position`
    // (at the end where the key holds fewer), so that a value taken back stands where it stood.
    bool setValue(std::u16string_view path, RegistryValue value, std::size_t position = SIZE_MAX);
    bool deleteValue(std::u16string_view path, std::u16string_view name);
    // Creates the key and any missing parent.
    RegistryFile::CreateResult createKey(std::u16string_view path);
    // Deletes a key without subkeys.
    RegistryFile::DeleteResult deleteKey(std::u16string_view path);

    // Writes the whole hive to `file` (created or truncated). 0 or an errno.
    int commit(const std::filesystem::path& file);

    // A key whose list of subkeys no Windows writes: hivex cannot read it, or it leads back to the
    // key itself or to a key above it, or names one key twice. Lookups and listings go on without
    // the damaged part, so keys below the key may be missing from them. The first such key that a
    // lookup or a listing came across, spelled as the path that reached it.
    struct Damage {
        enum class Kind { Unreadable, Loop, Twice } kind;
        std::u16string key;
    };
    const std::optional<Damage>& damage() const { return m_damage; }
    // As a sentence for the user, without the file's name.
    static std::string describe(const Damage& damage);

private:
    using Node = std::size_t;
    struct Cached {
        Node node = 0;
        std::vector<Node> above; // from the root down to the key's parent
        std::optional<std::vector<std::u16string>> subkeys;
        std::optional<std::vector<RegistryValue>> values;
        // Its subkeys by folded name, the first of a name in the hive's order, for lookups below it.
        std::optional<std::unordered_map<std::u16string, Node>> byName;
    };

    Hive(hive_h* handle, bool writable);
    Cached* find(std::u16string_view path) const;
    std::vector<Node> children(const Cached& key, std::u16string_view path) const;
    Node child(Cached& parent, std::u16string_view parentPath, std::u16string_view name) const;
    std::vector<RegistryValue> readValues(Node node) const;
    bool writeValues(Node node, const std::vector<RegistryValue>& values);
    void forget() { m_cache.clear(); }

    hive_h* m_handle = nullptr;
    bool m_writable = false;
    mutable std::unordered_map<std::u16string, Cached> m_cache; // by folded path
    mutable std::optional<Damage> m_damage;
};

} // namespace machine
