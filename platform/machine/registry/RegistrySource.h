#pragma once

// One registry file of a machine as its programs see it now, whoever keeps it: Wine's text file
// on disk, the copy a running Wine server holds in memory, or a regf hive of an offline Windows.
// Readers name the keys they will look at, so that a source that must fetch keys (a server) fetches
// only those; a change is applied to those keys as they are at that moment and reaches the file
// whole or not at all.

#include "machine/registry/RegistryKeys.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class VolatileKeys;

class RegistrySource {
public:
    enum class Status {
        Ok,
        Declined, // the change returned false: nothing was written, the reason is the caller's
        Missing,  // the file does not exist
        BadFile,  // it cannot be read as a registry (the reason names the place)
        Refused,  // nothing may be written now (the reason says why and what to do)
        Failed,   // reading or writing failed
    };
    struct Outcome {
        Outcome() = default;
        Outcome(Status s, std::string why = {})
            : status(s)
            , reason(std::move(why))
        {
        }

        Status status = Status::Ok;
        std::string reason; // for a user, naming the file; empty for Ok and Declined
        // For Ok of a read: what a user should know of what was read (that it is the file as last
        // saved while a program that could not be asked holds newer data, say); else empty.
        std::string note;

        bool ok() const { return status == Status::Ok; }
    };

    virtual ~RegistrySource() = default;

    // The file, for messages and records.
    virtual const std::filesystem::path& file() const = 0;

    // `keys` as they are now: their values and their direct subkeys' names (a source may hand out
    // more). Null with the reason in `outcome` where the file cannot be read.
    virtual std::shared_ptr<const RegistryKeys> read(const std::vector<std::u16string>& keys, Outcome& outcome) = 0;

    // Why no change may be written now; nullopt where one may.
    virtual std::optional<std::string> writeRefusal() = 0;

    // Applies `change` to `keys` as they are now (they, and the keys below them, are all it may
    // touch) and writes what it altered. `beforeWrite`, where given, runs once the change is made
    // and before anything is written; where it returns false nothing is written (Declined), so a
    // record that must exist before a change can stop it.
    virtual Outcome update(const std::vector<std::u16string>& keys, const std::function<bool(RegistryEdit&)>& change,
                           const std::function<bool()>& beforeWrite = {}) = 0;

    // What the registry functions (win/Registry.h) need beyond reading a few known keys: a key as a
    // file that a handle keeps and reads in many calls, told apart from a newer one by a count.

    // The key at `path` as a registry file that a handle keeps: the key with its values, class and
    // time, its direct subkeys as keys (their values need not be there) and, where the key is
    // missing, its parent where that exists. Wine's text file hands out its whole parse, shared by
    // every handle and changed in place by removals that wait (see removeValue); other sources a
    // file made of that key (see keyFileOf). `fresh`: as it is now, the file on disk looked at
    // again; otherwise the latest this process has. Null with the reason where it cannot be read.
    virtual std::shared_ptr<const RegistryFile> keyFile(std::u16string_view path, bool fresh, Outcome& outcome);

    // Counts the changes made through this source and the newer readings it took in: a key file
    // handed out at another count may be out of date. Inline, as each call of a listing asks.
    std::uint64_t generation() const { return m_generation; }

    // Whether changes at `path` may be written now.
    virtual bool writableAt(std::u16string_view path);

    // The keys kept beside the file in this process only, never written (REG_OPTION_VOLATILE);
    // null where none may be made, a hive being read by the next start of its Windows.
    virtual VolatileKeys* volatileKeys() { return nullptr; }

    // Removes the value `name` of the key at `path`, recorded in the journal first where the source
    // keeps its removals there. `seenIn` and `seen`: the key as the caller last found it, which a
    // source may use where that file is still its latest. Wine's text file makes the removal in
    // this process at once and writes it at flush() (`waits`), so that a run of removals costs one
    // rewrite of the file; where it cannot be written it is refused at once.
    struct Removal {
        bool keyFound = false;
        bool removed = false;
        bool waits = false;
    };
    virtual Outcome removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                                const RegistryFile* seenIn = nullptr, const RegistryFile::Key* seen = nullptr);
    // Writes the removals that wait; where that fails they are dropped.
    virtual Outcome flush() { return {}; }

protected:
    void advance() { ++m_generation; }

private:
    std::uint64_t m_generation = 0;
};

} // namespace machine
