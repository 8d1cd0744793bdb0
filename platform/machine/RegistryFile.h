#pragma once

// A registry file in Wine's text format (`WINE REGISTRY Version 2`), kept as the bytes it was read
// from: serialize() gives those bytes back, except for the sections of keys that were changed,
// which are written again as Wine writes them.
//
// Key paths are relative to the file's root, components separated by a single backslash; key and
// value names compare without regard to case. A key exists when it has a section or when a
// section lies below it. Values keep the order of the file; a new one goes after the last.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct RegistryValue {
    std::u16string name; // empty: the key's default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data; // as Windows holds it: texts in UTF-16LE
};

// When a key was last written: the unix time of its section line and the FILETIME of `#time=`.
struct RegistryTime {
    std::int64_t unixSeconds = 0;
    std::uint64_t fileTime = 0;

    static RegistryTime now();
};

struct RegistryKeyInfo {
    std::u16string className;
    RegistryTime written;
    std::size_t subkeyCount = 0;
    std::size_t valueCount = 0;
};

class RegistryFile {
public:
    // nullopt when the bytes are not a whole, well-formed registry file; `error` then says where.
    static std::optional<RegistryFile> parse(std::string bytes, std::string* error = nullptr);

    std::string serialize() const;
    // The serialized file as consecutive pieces, most of them slices of the parsed bytes.
    std::vector<std::string_view> pieces() const;
    std::size_t serializedSize() const;

    bool hasKey(std::u16string_view path) const;
    std::optional<RegistryKeyInfo> keyInfo(std::u16string_view path) const;
    // Names of the direct subkeys, in file order, with the case the file gives them.
    std::vector<std::u16string> subkeys(std::u16string_view path) const;
    // The subkey at `position` of subkeys(path), or nullopt past the last. Enumerating one key
    // this way costs a listing of its subkeys only once.
    std::optional<std::u16string> subkey(std::u16string_view path, std::size_t position) const;
    std::span<const RegistryValue> values(std::u16string_view path) const;
    const RegistryValue* value(std::u16string_view path, std::u16string_view name) const;

    // The file's own text of each value of a key (as `values`), for checks of the format.
    std::vector<std::string> valueTexts(std::u16string_view path) const;

    // Changes stamp the key's section with `time`. Each returns false when the key (or, for
    // deleteValue, the value) does not exist, and then changes nothing.
    bool setValue(std::u16string_view path, RegistryValue value, RegistryTime time);
    bool deleteValue(std::u16string_view path, std::u16string_view name, RegistryTime time);

    enum class CreateResult { Created, Existed, Invalid };
    // Creates the key and any missing parent, with the class for a new key.
    CreateResult createKey(std::u16string_view path, std::u16string_view className, RegistryTime time);

    enum class DeleteResult { Deleted, Missing, HasSubkeys };
    DeleteResult deleteKey(std::u16string_view path, RegistryTime time);

    struct Section;
    struct Body;
    struct Index;

private:
    RegistryFile() = default;

    struct Found {
        bool exists = false;
        int section = -1;       // -1 for a key known only through its subkeys
        std::size_t lower = 0;  // where the path sorts among the sections
    };
    Found find(std::u16string_view path) const;
    const std::vector<std::u16string>& children(std::u16string_view path) const;
    void forEachChild(std::u16string_view path, const std::function<void(std::u16string_view)>& visit) const;
    const Section* section(std::u16string_view path) const;
    const Index& index() const;
    const Body& body(const Section& section) const;
    Section& editableSection(std::size_t position);
    std::size_t insertSection(std::u16string_view path, std::u16string_view className, RegistryTime time);

    std::shared_ptr<const std::string> m_source;
    std::size_t m_prologueEnd = 0;
    std::vector<std::shared_ptr<Section>> m_sections;
    mutable std::shared_ptr<const Index> m_index;
};

} // namespace machine
