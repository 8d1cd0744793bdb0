/*
 * Passes registry reads and changes to a RegistryStore and turns the store's status into an
 * outcome with a message. After a call that may bring in another parse, follow() compares the
 * store's current file with the one last seen and calls advance() when they differ. Reads made
 * with Reading::Once go round the store and ask for the given keys alone. A removed value may be
 * held back in the store until flush(), while update() runs its change within the call.
 */
#include "machine/registry/TextRegistrySource.h"

#include "machine/registry/FewKeysReading.h"
#include "machine/registry/RegistryFileKeys.h"
#include "machine/registry/RegistryStore.h"
#include "machine/registry/VolatileKeys.h"

namespace machine {

namespace {

RegistrySource::Outcome outcomeOf(RegistryStore::Status status, const RegistryStore& store)
{
    using Status = RegistrySource::Status;
    // The store's own error text, when there is one, is preferred to a general message. For a bad
    // file it takes the place of the path.
    const std::string& why = store.error();
    switch (status) {
    case RegistryStore::Status::Ok: return {};
    case RegistryStore::Status::Missing: return { Status::Missing, store.file().string() + " does not exist" };
    case RegistryStore::Status::BadFile:
        return { Status::BadFile, why.empty() ? "cannot read " + store.file().string() : "cannot read " + why };
    case RegistryStore::Status::AccessDenied: return { Status::Refused, "cannot write " + store.file().string() };
    case RegistryStore::Status::WriteFailed:
        return { Status::Failed, why.empty() ? "writing " + store.file().string() + " failed" : why };
    }
    // Reached only by a status outside the cases above. The switch has no default, so a compiler
    // can warn when a new status is not handled.
    return { Status::Failed, "writing " + store.file().string() + " failed" };
}

} // namespace

// The store is looked up with m_file, as `file` has been moved from by then; m_file must therefore
// stay declared before m_store.
TextRegistrySource::TextRegistrySource(std::filesystem::path file, Reading reading)
    : m_file(std::move(file))
    , m_reading(reading)
    , m_store(RegistryStore::forFile(m_file))
{
}

// Call it after each store operation that can replace the parse, also when that operation failed.
// m_seen starts as null, so the first parse counts as a change too.
void TextRegistrySource::follow()
{
    if (m_store.currentFile() != m_seen) {
        m_seen = m_store.currentFile();
        advance();
    }
}

std::shared_ptr<const RegistryKeys> TextRegistrySource::read(const std::vector<std::u16string>& keys, Outcome& outcome)
{
    if (m_reading == Reading::Once)
        return readFewKeys(m_file, keys, outcome);
    RegistryStore& s = store();
    RegistryStore::Status status = RegistryStore::Status::Ok;
    std::shared_ptr<const RegistryFile> file = s.load(status);
    follow();
    outcome = outcomeOf(status, s);
    if (!file)
        return nullptr;
    // The file is read as far as it is used, so a fault in a key asked for shows only now; the
    // whole check finds it again with its line.
    for (const std::u16string& key : keys)
        if (file->key(key).presence() == RegistryFile::Presence::Malformed) {
            std::string why;
            file->check(&why);
            outcome = { Status::BadFile, "cannot read " + m_file.string() + (why.empty() ? "" : ": " + why) };
            return nullptr;
        }
    return std::make_shared<RegistryFileKeys>(std::move(file));
}

std::optional<std::string> TextRegistrySource::writeRefusal()
{
    if (store().writable())
        return std::nullopt;
    return "cannot write " + m_file.string();
}

// The keys are not needed here, because the change is given the whole file.
RegistrySource::Outcome TextRegistrySource::update(const std::vector<std::u16string>&,
                                                   const std::function<bool(RegistryEdit&)>& change,
                                                   const std::function<bool()>& beforeWrite)
{
    RegistryStore& s = store();
    bool declined = false;
    // Under the lock, with the change made and nothing written yet: the place for beforeWrite.
    RegistryStore::Status status = s.update([&](RegistryFile& file) {
        RegistryFileEdit edit(file);
        // beforeWrite is asked only when the change was accepted, and an empty one counts as
        // consent. A false from either declines the update.
        declined = !change(edit) || (beforeWrite && !beforeWrite());
        return !declined;
    });
    follow();
    // A store failure is reported ahead of a refusal, so Declined means that the store itself had
    // no trouble.
    if (status == RegistryStore::Status::Ok && declined)
        return { Status::Declined, {} };
    return outcomeOf(status, s);
}

// The path is ignored, since one file holds all the keys. Unless `fresh` is set, a parse already
// in hand is returned without a load. `outcome` is written only on failure, so the caller must
// start with a clean one.
std::shared_ptr<const RegistryFile> TextRegistrySource::keyFile(std::u16string_view, bool fresh, Outcome& outcome)
{
    RegistryStore::Status status = RegistryStore::Status::Ok;
    std::shared_ptr<const RegistryFile> file = fresh ? nullptr : m_store.current();
    if (!file)
        file = m_store.load(status);
    follow();
    if (!file)
        outcome = outcomeOf(status, m_store);
    return file;
}

bool TextRegistrySource::writableAt(std::u16string_view) { return m_store.writable(); }

VolatileKeys* TextRegistrySource::volatileKeys() { return &m_store.volatileKeys(); }

RegistrySource::Outcome TextRegistrySource::removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                                                        const RegistryFile* seenIn, const RegistryFile::Key* seen)
{
    // Reset first, so that a failure leaves nothing from an earlier call in `removal`.
    removal = {};
    bool applied = false;
    // The lambda owns copies of the path and name because it may run after the caller's views have
    // ended. The time is taken when it runs.
    const RegistryStore::Status status = m_store.defer(
        [key = std::u16string(path), name = std::u16string(name)](RegistryFile& f) {
            return f.deleteValue(key, name, RegistryTime::now());
        },
        applied, RegistryStore::RemovedValue{ path, name, seenIn, seen });
    follow();
    if (status != RegistryStore::Status::Ok)
        return outcomeOf(status, m_store);
    removal.removed = removal.waits = applied;
    const RegistryFile* file = applied ? nullptr : m_store.currentFile();
    // When nothing was removed, this tells a missing value from a missing key: a value absent from
    // an existing key gives keyFound true and removed false. With no parse to look in, the key is
    // taken as found.
    removal.keyFound = applied || !file || file->hasKey(path);
    return {};
}

bool TextRegistrySource::holdsRemovals() const { return m_store.hasDeferred(); }

std::optional<std::string> TextRegistrySource::fileRefusal() const
{
    if (m_store.filesWritable())
        return std::nullopt;
    return "cannot write " + m_file.string();
}

RegistrySource::Outcome TextRegistrySource::flush()
{
    const RegistryStore::Status status = m_store.flush();
    follow();
    return outcomeOf(status, m_store);
}

} // namespace machine
