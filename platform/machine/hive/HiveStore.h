#pragma once

// A hive of an offline Windows installation, shared with other processes. Reads come from the hive
// as hivex opened it, kept until the file changes. A change is made under the lock of the hive's
// folder, which the writers of every user share (see HiveJournal), to the hive as it is on disk at
// that moment, committed by hivex to a new file of the program's own beside the hive, flushed, and
// renamed over the hive, so that a crash leaves the old hive or the new one. Where Windows would
// take a changed hive for inconsistent (see HiveWriteCheck), nothing is written, and the reason is
// said once on standard error; nor is a change that came across a damaged key (Hive::damage).

#include "machine/files/FileStamp.h"
#include "machine/hive/Hive.h"
#include "machine/registry/RegistryStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace machine {

class HiveStore {
public:
    using Status = RegistryStore::Status;

    HiveStore(std::filesystem::path hive, std::optional<std::filesystem::path> hibernationFile);
    HiveStore(const HiveStore&) = delete;
    HiveStore& operator=(const HiveStore&) = delete;

    // The store of this process for a hive, so that every user shares one open hive.
    static HiveStore& forFile(const std::filesystem::path& hive, const std::optional<std::filesystem::path>& hibernationFile);

    // Lets go of the hives below `folder` that this process holds open (hivex keeps a hive's file
    // open and mapped), so that the file system of an installation no longer shown can be
    // unmounted; the next load opens them again. Not while another thread reads them.
    static void releaseBelow(const std::filesystem::path& folder);

    const std::filesystem::path& file() const { return m_file; }

    // The hive as it is now; null with the reason in `status` (BadFile: hivex refuses it).
    std::shared_ptr<const Hive> load(Status& status);
    const std::string& error() const { return m_error; }

    // Whether a refusal is said on standard error (once per reason); a program that puts the
    // reason in a message of its own turns that off.
    static void sayRefusals(bool say);

    // Why no change may be written now; nullopt where changes may be written.
    std::optional<std::string> writeRefusal() const;
    bool writable() const { return !writeRefusal(); }

    // Applies `change` to the hive as it is on disk now and writes the result; `change` returns
    // false to leave the hive alone. AccessDenied where writeRefusal() gives a reason; BadFile, with
    // the damaged key named in error(), where the change came across one.
    Status update(const std::function<bool(Hive&)>& change);

private:
    using Stamp = FileStamp;
    std::optional<Stamp> stampNow() const;
    // One attempt; `vanished` where the hive was not at its name, as for a moment while ntfs-3g
    // renames a writer's file over it.
    std::shared_ptr<const Hive> loadNow(Status& status, bool& vanished);
    bool refused() const;
    Status write(Hive& hive);

    std::filesystem::path m_file;
    std::optional<std::filesystem::path> m_hibernationFile;
    std::shared_ptr<const Hive> m_cached;
    Stamp m_stamp;
    bool m_cleaned = false;
    std::string m_error;
};

} // namespace machine
