#pragma once

// A registry file in Wine's text format (`WINE REGISTRY Version 2`), kept as the bytes it was read
// from: serialize() gives those bytes back, except for the sections of keys that were changed,
// which are written again as Wine writes them.
//
// Key paths are relative to the file's root, components separated by a single backslash; key and
// value names compare without regard to case. A key exists when it has a section or when a
// section lies below it. Values keep the order of the file; a new one goes after the last.
//
// A file that is read() is checked as far as it is used: each key's section is read when it is
// first looked up, and a key whose section (or a section that could be its own) is malformed is
// reported as such, never guessed at. check() reads the rest.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace machine {

class RegistryBytes;

struct RegistryValue {
    std::u16string name; // empty: the key's default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data; // as Windows holds it: texts in UTF-16LE
};

// A value as the file holds it; valid until the file is next changed.
struct RegistryValueView {
    std::u16string_view name;
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;

    RegistryValue copy() const { return { std::u16string(name), type, { data.begin(), data.end() } }; }
};

// A value with its name and, for a text type, its data in UTF-8 (exactName: that UTF-8 names
// this value alone, having no NUL and no lone surrogate); valid until the file is next changed.
struct RegistryValueUtf8 {
    RegistryValueView value;
    std::string_view name;
    bool exactName = false;
    std::string_view text;
};

// When a key was last written: the unix time of its section line and the FILETIME of `#time=`.
struct RegistryTime {
    std::int64_t unixSeconds = 0;
    std::uint64_t fileTime = 0;

    static RegistryTime now();
    bool operator==(const RegistryTime&) const = default;
};

struct RegistryKeyInfo {
    std::u16string className;
    RegistryTime written;
    std::size_t subkeyCount = 0; // filled by keyInfo(path) only
    std::size_t valueCount = 0;
};

class RegistryFile {
public:
    struct Section;
    struct Detail;
    struct Body;
    struct Index;

    RegistryFile(const RegistryFile&);
    RegistryFile(RegistryFile&&) noexcept;
    RegistryFile& operator=(const RegistryFile&);
    RegistryFile& operator=(RegistryFile&&) noexcept;
    ~RegistryFile();

    // The layout of the bytes only (header, where each section lies); nullopt when even that is
    // wrong, with `error` saying where.
    static std::optional<RegistryFile> read(std::string bytes, std::string* error = nullptr);
    // As read, with where each section begins already found (registry_reader::SectionStarts).
    static std::optional<RegistryFile> read(std::string bytes, std::vector<std::size_t> sectionStarts,
                                            std::string* error = nullptr);
    // The same for bytes that the file keeps as they are (a mapping of a large file, say).
    static std::optional<RegistryFile> read(std::shared_ptr<const RegistryBytes> bytes, std::vector<std::size_t> sectionStarts,
                                            std::string* error = nullptr);
    // read() and check(): nullopt when the bytes are not a whole, well-formed registry file.
    static std::optional<RegistryFile> parse(std::string bytes, std::string* error = nullptr);
    // The same for bytes that are only the keys a reader wants: each key's values are kept as
    // the check reads them, rather than read a second time when asked for.
    static std::optional<RegistryFile> parseKept(std::string bytes, std::string* error = nullptr);
    // Whether every section is well-formed and no key, and no value within a key, appears twice.
    // A file that passed, and every change made to it, passes without a second reading.
    bool check(std::string* error = nullptr) const;

    std::string serialize() const;
    // The serialized file as consecutive pieces, most of them slices of the parsed bytes.
    std::vector<std::string_view> pieces() const;
    std::size_t serializedSize() const;

    enum class Presence { Missing, Present, Malformed };

    // A key looked up once for many calls. It stays valid while no key is created or deleted
    // (see valid()); changes of values keep it.
    class Key {
    public:
        Presence presence() const { return m_presence; }
        bool present() const { return m_presence == Presence::Present; }
        const std::u16string& path() const { return m_path; }

    private:
        friend class RegistryFile;
        Presence m_presence = Presence::Missing;
        int m_section = -1; // -1 for a key known only through its subkeys
        std::uint64_t m_layout = 0;
        std::u16string m_path;
        // The key's values as last found, for runs of calls: valid in that file until its next change.
        mutable const void* m_bodyFile = nullptr;
        mutable const Body* m_body = nullptr;
        mutable std::uint64_t m_bodyEdits = 0;
    };
    Key key(std::u16string_view path) const;
    bool valid(const Key& key) const { return key.m_layout == m_layout; }
    // Counts the changes made to this file, so that a position found before one is not used after.
    std::uint64_t edits() const { return m_edits; }

    // Class, time and value count (the subkey count costs a reading of every key).
    RegistryKeyInfo info(const Key& key) const;
    std::size_t valueCount(const Key& key) const;
    std::optional<RegistryValueView> valueAt(const Key& key, std::size_t position) const;
    // As valueAt, in UTF-8, converted once while the file is unchanged.
    std::optional<RegistryValueUtf8> valueUtf8At(const Key& key, std::size_t position) const;
    std::optional<RegistryValueView> value(const Key& key, std::u16string_view name) const;
    // The position valueAt gives the value `name`, found by its name; nullopt where there is none.
    std::optional<std::size_t> positionOf(const Key& key, std::u16string_view name) const;

    // Whether the key at `path` exists and can be read.
    bool hasKey(std::u16string_view path) const { return key(path).present(); }
    std::optional<RegistryKeyInfo> keyInfo(std::u16string_view path) const;
    // Whether every key's header can be read, which listings of subkeys need; false also for a
    // key that appears twice.
    bool keysReadable(std::string* error = nullptr) const;
    // Names of the direct subkeys, in file order, with the case the file gives them.
    std::vector<std::u16string> subkeys(std::u16string_view path) const;
    // The subkey at `position` of subkeys(path), or nullopt past the last. Enumerating one key
    // this way costs a listing of its subkeys only once.
    std::optional<std::u16string> subkey(std::u16string_view path, std::size_t position) const;
    std::vector<RegistryValue> values(std::u16string_view path) const;
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const;

    // The file's own text of each value of a key (as `values`), for checks of the format.
    std::vector<std::string> valueTexts(std::u16string_view path) const;

    // Changes stamp the key's section with `time`. Each returns false when the key (or, for
    // deleteValue, the value) does not exist, and then changes nothing. The key must be present.
    // A new value goes before the one at `position` among the key's values, else after the last.
    bool setValue(std::u16string_view path, RegistryValue value, RegistryTime time, std::size_t position = SIZE_MAX);
    bool deleteValue(std::u16string_view path, std::u16string_view name, RegistryTime time);

    // Stamps the key's section with `time` and changes nothing else: a change taken back leaves
    // the key's time as it was.
    bool setTime(std::u16string_view path, RegistryTime time);

    enum class CreateResult { Created, Existed, Invalid };
    // Creates the key and any missing parent, with the class for a new key.
    CreateResult createKey(std::u16string_view path, std::u16string_view className, RegistryTime time);

    enum class DeleteResult { Deleted, Missing, HasSubkeys };
    DeleteResult deleteKey(std::u16string_view path, RegistryTime time);

private:
    RegistryFile();

    struct Found {
        Presence presence = Presence::Missing;
        int section = -1;      // -1 for a key known only through its subkeys
        std::size_t lower = 0; // where the path sorts among the sections, with the index
    };
    Found find(std::u16string_view folded) const;
    Found scan(std::u16string_view folded) const;
    Found search(std::u16string_view folded) const;
    const Index* index() const;
    const std::vector<std::u16string>& children(std::u16string_view path) const;
    void forEachChild(std::u16string_view path, const std::function<void(std::u16string_view)>& visit) const;

    // The section's header and body read, or null when it is malformed.
    const Detail* header(const Section& section) const;
    const Body* body(const Section& section) const;
    const Body* bodyOf(const Key& key) const;
    const Body* compactedBodyOf(const Key& key) const;
    bool checkSection(const Section& section, std::string* error) const;

    Detail& editableSection(std::size_t position);
    std::size_t insertSection(std::u16string_view path, std::u16string_view className, RegistryTime time);
    void changedKeys();

    std::shared_ptr<const RegistryBytes> m_source;
    std::size_t m_prologueEnd = 0;
    std::vector<Section> m_sections;
    mutable std::shared_ptr<Index> m_index;
    mutable bool m_checked = false;
    std::uint64_t m_layout = 1;
    std::uint64_t m_edits = 0;
    // The last few lookups, for the runs of calls on a few keys.
    mutable std::vector<std::pair<std::u16string, Found>> m_found;
    mutable std::size_t m_foundNext = 0;
};

} // namespace machine
