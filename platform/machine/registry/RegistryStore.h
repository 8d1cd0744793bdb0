#pragma once

// A registry file on disk, shared with other processes. Reads come from a reading that is kept until
// the file changes; every change is made under an exclusive lock to the file as it is on disk at
// that moment, and replaces the file whole (temporary file, flush, rename), so that no change of
// another process is lost and a crash leaves either the old file or the new one. The whole file is
// checked before it is written: a malformed file is never written.
//
// Changes can also be deferred: made at once in this process's model and written together at the
// next flush() (or the next update()), so that a run of them costs one rewrite of the file.
//
// The file's volatile keys live beside it in this process (volatileKeys()): no load replaces them
// and no write includes them.

#include "machine/files/FileStamp.h"
#include "machine/registry/RegistryFile.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/registry/VolatileKeys.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

namespace machine {

class RegistryStore {
public:
    enum class Status { Ok, Missing, BadFile, AccessDenied, WriteFailed };

    explicit RegistryStore(std::filesystem::path file);
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;
    // Writes what is still deferred.
    ~RegistryStore();

    // The store of this process for a file, so that every user shares one parse.
    static RegistryStore& forFile(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return m_file; }
    std::filesystem::path lockFile() const;

    // The file as it is now, with this process's deferred changes; null with the reason in
    // `status` when it is missing or its layout is malformed (a malformed key shows when it is
    // looked up).
    std::shared_ptr<const RegistryFile> load(Status& status);
    // The file as this process last loaded or changed it, without a look at the disk; null before
    // the first load.
    std::shared_ptr<const RegistryFile> current() const { return m_current; }
    const RegistryFile* currentFile() const { return m_current.get(); }
    // Why the last load failed, for diagnostics.
    const std::string& error() const { return m_error; }

    // Whether changes may be written: the file and its folder are writable, and no Wine server,
    // which would write its own copy over ours, runs for the folder.
    bool writable() const;
    // The same without the look for a server, for a caller that has just looked.
    bool filesWritable() const;

    // Applies `change` to the file as it is on disk now and writes the result. `change` returns
    // false to leave the file alone. A malformed file is never written.
    Status update(const std::function<bool(RegistryFile&)>& change);

    // Applies `change` to this process's model now and writes it at the next flush() or update(),
    // applied again then to the file as it is on disk. `applied` tells whether it changed anything
    // (a change that does not is not kept). Refused at once where the file could not be written.
    // A change that removes a value names it in `removed`: its journal record is made from the
    // model just before the change, kept while the change is, and appended (one flush for all of
    // them) before the file that carries the change is written.
    struct RemovedValue {
        std::u16string_view key;
        std::u16string_view name;
        // The key as the caller found it in `in`, used where that is still the model.
        const RegistryFile* in = nullptr;
        const RegistryFile::Key* found = nullptr;
    };
    Status defer(std::function<bool(RegistryFile&)> change, bool& applied,
                 std::optional<RemovedValue> removed = std::nullopt);
    // Writes the deferred changes, if any; when that fails they are dropped.
    Status flush();
    bool hasDeferred() const { return !m_pending.empty(); }

    VolatileKeys& volatileKeys() { return m_volatile; }
    const VolatileKeys& volatileKeys() const { return m_volatile; }

private:
    using Stamp = FileStamp;
    Status commit(const std::function<bool(RegistryFile&)>* change);
    std::filesystem::path folder() const;
    Status write(const RegistryFile& file, Stamp& written, const std::function<int()>& beforeRename);
    void removeLeftovers() const;

    std::filesystem::path m_file;
    // As read from the disk or as last written, with the deferred changes made to it.
    std::shared_ptr<RegistryFile> m_current;
    std::vector<std::function<bool(RegistryFile&)>> m_pending;
    JournalBatch m_records; // of m_pending
    Stamp m_stamp;
    std::string m_error;
    VolatileKeys m_volatile;
};

} // namespace machine
