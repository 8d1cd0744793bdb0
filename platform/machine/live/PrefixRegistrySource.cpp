/*
 * Sends each call on one registry file either to a live source made for that call or to the text
 * source kept in `m_text`. `server()` makes the choice and records it in `m_throughServer`, which
 * lets later changes, and a `keyFile()` that is not fresh, begin with the file without looking for
 * a server. Changes by either route are counted: `advance()` runs before one goes to the server,
 * and `followText()` runs it when the text source's own count has moved.
 */
#include "machine/live/PrefixRegistrySource.h"

#include "machine/live/LiveRegistrySource.h"
#include "machine/live/ServerHolder.h"
#include "machine/live/WineServer.h"

namespace machine {

PrefixRegistrySource::PrefixRegistrySource(std::filesystem::path prefix, Which which, TextRegistrySource::Reading reading)
    : m_prefix(std::move(prefix))
    , m_which(which)
    , m_text(m_prefix / (which == Which::Machine ? "system.reg" : "user.reg"), reading)
{
}

// Null has two meanings, told apart by `held`: false when no server runs, true when one runs but
// the connection failed. `m_throughServer` is cleared first, so both leave it false.
std::unique_ptr<RegistrySource> PrefixRegistrySource::server(bool& held)
{
    m_throughServer = false;
    held = WineServer::isRunning(m_prefix);
    if (!held)
        return nullptr;
    std::optional<LiveRegistry> live = LiveRegistry::connect(m_prefix);
    if (!live)
        return nullptr;
    m_throughServer = true;
    return std::make_unique<LiveRegistrySource>(std::move(*live), m_which == Which::Machine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER",
                                                m_text.file());
}

std::string PrefixRegistrySource::heldReason() const
{
    return heldByMessage(m_prefix);
}

std::shared_ptr<const RegistryKeys> PrefixRegistrySource::read(const std::vector<std::u16string>& keys, Outcome& outcome)
{
    bool held = false;
    std::string note;
    if (std::unique_ptr<RegistrySource> live = server(held)) {
        if (auto keysRead = live->read(keys, outcome))
            return keysRead;
        // Kept aside because `outcome` is handed to the file's read next; it becomes the note only
        // if that read succeeds.
        note = outcome.reason + "; " + m_text.file().string() + " is shown as it was last saved";
    } else if (held) {
        note = heldNote(m_prefix).value_or("");
    }
    std::shared_ptr<const RegistryKeys> fromFile = m_text.read(keys, outcome);
    if (fromFile)
        outcome.note = note;
    return fromFile;
}

std::optional<std::string> PrefixRegistrySource::writeRefusal()
{
    bool held = false;
    if (server(held))
        return std::nullopt;
    if (held)
        return heldReason();
    return m_text.fileRefusal();
}

// The file's store refuses under its lock where a server runs, so the file is tried first where
// `fileFirst` (the last call did not go through a server), and the server is looked for only where
// it refused so.
template<typename Make>
RegistrySource::Outcome PrefixRegistrySource::makeChange(bool fileFirst, Make&& make)
{
    if (fileFirst) {
        Outcome outcome = make(m_text);
        followText();
        // Only a refusal while a server runs leads on to the server. Any other outcome, including
        // a refusal with no server running, is final.
        if (outcome.status != Status::Refused || !WineServer::isRunning(m_prefix))
            return outcome;
    }
    bool held = false;
    if (std::unique_ptr<RegistrySource> live = server(held)) {
        // Counted before the change is made, so it counts even when the server's source then
        // fails.
        advance();
        return make(*live);
    }
    if (held)
        return { Status::Refused, heldReason() };
    Outcome outcome = make(m_text);
    followText();
    return outcome;
}

RegistrySource::Outcome PrefixRegistrySource::update(const std::vector<std::u16string>& keys,
                                                     const std::function<bool(RegistryEdit&)>& change,
                                                     const std::function<bool()>& beforeWrite)
{
    return makeChange(!m_throughServer, [&](RegistrySource& to) { return to.update(keys, change, beforeWrite); });
}

void PrefixRegistrySource::followText()
{
    // `m_textSeen` is the last count seen, so several steps of the text source between two looks
    // advance this one once.
    if (m_text.generation() != m_textSeen) {
        m_textSeen = m_text.generation();
        advance();
    }
}

std::shared_ptr<const RegistryFile> PrefixRegistrySource::keyFile(std::u16string_view path, bool fresh, Outcome& outcome)
{
    bool held = false;
    if (fresh || m_throughServer)
        if (std::unique_ptr<RegistrySource> live = server(held))
            if (std::shared_ptr<const RegistryFile> file = live->keyFile(path, fresh, outcome))
                return file;
    // As read() does: the file as last saved where the server does not answer.
    std::shared_ptr<const RegistryFile> file = m_text.keyFile(path, fresh, outcome);
    followText();
    return file;
}

RegistrySource::Outcome PrefixRegistrySource::removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                                                          const RegistryFile* seenIn, const RegistryFile::Key* seen)
{
    // Cleared here because `makeChange()` can refuse without calling a source, and the caller
    // would then read an old removal.
    removal = {};
    // A removal that joins others waiting in the file goes with them.
    return makeChange(!m_throughServer || m_text.holdsRemovals(),
                      [&](RegistrySource& to) { return to.removeValue(path, name, removal, seenIn, seen); });
}

RegistrySource::Outcome PrefixRegistrySource::flush()
{
    // Only the text source can hold waiting removals: a live source is gone after the call that
    // made it.
    Outcome outcome = m_text.flush();
    followText();
    return outcome;
}

} // namespace machine
