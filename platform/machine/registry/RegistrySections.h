#pragma once

// The parts of a registry file in memory, shared by its reader, its index, its values and its
// edits. A section is known at first only by where it lies in the bytes; its header and body are
// read when a lookup or a check first needs them.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryUtf8Forms.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace machine {

// The values of one key with the lines of its body, in file order.
struct RegistryFile::Body {
    struct Line {
        std::uint32_t begin = 0, size = 0; // in the source; `texts` holds the line when owned >= 0
        std::int32_t owned = -1;
        std::int32_t value = -1; // the value this line holds
        bool time = false;       // a `#time=` line, written anew with the key's stamp
        bool gone = false;       // the line of a deleted value
    };
    struct Value {
        std::uint32_t nameBegin = 0, nameSize = 0; // in `units`
        std::uint32_t dataBegin = 0, dataSize = 0; // in `bytes`
        std::uint32_t type = 0;
        std::uint32_t line = 0;
        std::uint32_t hash = 0; // of the folded name
        bool gone = false;
    };
    std::vector<Line> lines;
    std::vector<std::string> texts; // lines written anew
    std::vector<Value> values;      // deleted ones stay, marked, until the next compaction
    std::u16string units;           // every value's name, one after the other
    std::vector<std::uint8_t> bytes; // every value's data
    std::size_t live = 0;            // values not deleted
    mutable RegistryUtf8Forms utf8;  // of the first values, as far as they were asked for

    std::u16string_view nameOf(const Value& value) const
    {
        return std::u16string_view(units).substr(value.nameBegin, value.nameSize);
    }
    std::span<const std::uint8_t> dataOf(const Value& value) const
    {
        return std::span<const std::uint8_t>(bytes).subspan(value.dataBegin, value.dataSize);
    }
    RegistryValueView view(const Value& value) const { return { nameOf(value), value.type, dataOf(value) }; }

    // Appends a value (its line is the caller's); returns its position.
    std::size_t add(std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data);
    // As add, for data already appended to `bytes` from dataBegin on.
    std::size_t adopt(std::u16string_view name, std::uint32_t type, std::size_t dataBegin, std::uint32_t hash);
    // The position of the live value of that name, or -1.
    std::ptrdiff_t find(std::u16string_view name) const { return find(name, hashOf(name)); }
    std::ptrdiff_t find(std::u16string_view name, std::uint32_t hash) const;
    // The hash of a name's folded form.
    static std::uint32_t hashOf(std::u16string_view name);
    void remove(std::size_t position);
    // Takes deleted values and their lines out, so that positions count live values only.
    void compact();
    // Puts the values in the order of their lines, which a value inserted before others leaves.
    void followLines();
    // Empties it, keeping the room its buffers have, for the next key read into it.
    void clear();
    // The room its buffers hold, in bytes.
    std::size_t capacity() const;

private:
    void index() const;
    void insertSlot(std::size_t position) const;
    // Open addressing by name hash: value position + 1, or 0 for a free slot; built on first use.
    mutable std::vector<std::uint32_t> m_slots;
    mutable bool m_indexed = false;
};

// What a section's header says, and its body once read.
struct RegistryFile::Detail {
    enum class State { Unread, Good, Bad };
    State header = State::Unread;
    State content = State::Unread;
    std::u16string path;
    std::u16string folded;
    std::size_t pathBegin = 0, pathEnd = 0, bodyBegin = 0;
    RegistryTime time;
    std::u16string className;
    std::shared_ptr<Body> body;
    std::string error; // why the header or the body cannot be read

    bool edited = false;
    std::string rawPath; // the escaped path between the brackets, once edited
    std::string leading; // written before an edited section
    // The lines an edited section writes anew: its header and its `#time=` line; the rest of it
    // is written from the lines of its body.
    std::string renderedHeader, renderedTime;
    bool renderedValid = false;
};

struct RegistryFile::Section {
    // The section runs from `begin` (its `[`) to `end` in the source; a new one has no bytes there.
    // Offsets of 32 bits, as a line's are: a large file has hundreds of thousands of sections.
    std::uint32_t begin = 0, end = 0;
    mutable std::shared_ptr<Detail> detail;
};

// The sections in the order of their paths, where a key's subkeys follow it as one run.
struct RegistryFile::Index {
    std::vector<std::uint32_t> order;
    bool good = false; // every header read, no key twice
    std::string error;
    // The last listing of subkeys, for the runs of calls on one key.
    std::u16string childrenPath;
    std::vector<std::u16string> childNames;
    bool hasChildren = false;
};

namespace registry_index {

// Orders paths as Wine writes its keys: depth first, siblings by their folded names.
int comparePaths(std::u16string_view a, std::u16string_view b);
// A path of names that are not empty.
bool validPath(std::u16string_view path);
// Whether `path` lies below `key` (every path lies below the root, "").
bool isBelow(std::u16string_view path, std::u16string_view key);

} // namespace registry_index

} // namespace machine
