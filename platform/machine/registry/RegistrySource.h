#pragma once

// One registry file of a machine as its programs see it now, whoever keeps it: Wine's text file
// on disk, the copy a running Wine server holds in memory, or a regf hive of an offline Windows.
// Readers name the keys they will look at, so that a source that must fetch keys (a server) fetches
// only those; a change is applied to those keys as they are at that moment and reaches the file
// whole or not at all.

#include "machine/registry/RegistryKeys.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace machine {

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
};

} // namespace machine
