#include "machine/live/PrefixRegistrySource.h"

#include "machine/live/LiveRegistrySource.h"
#include "machine/live/ServerHolder.h"
#include "machine/live/WineServer.h"

namespace machine {

PrefixRegistrySource::PrefixRegistrySource(std::filesystem::path prefix, Which which)
    : m_prefix(std::move(prefix))
    , m_which(which)
    , m_text(m_prefix / (which == Which::Machine ? "system.reg" : "user.reg"))
{
}

std::unique_ptr<RegistrySource> PrefixRegistrySource::server(bool& held) const
{
    held = WineServer::isRunning(m_prefix);
    if (!held)
        return nullptr;
    std::optional<LiveRegistry> live = LiveRegistry::connect(m_prefix);
    if (!live)
        return nullptr;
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
    return m_text.writeRefusal();
}

RegistrySource::Outcome PrefixRegistrySource::update(const std::vector<std::u16string>& keys,
                                                     const std::function<bool(RegistryEdit&)>& change,
                                                     const std::function<bool()>& beforeWrite)
{
    bool held = false;
    if (std::unique_ptr<RegistrySource> live = server(held))
        return live->update(keys, change, beforeWrite);
    if (held)
        return { Status::Refused, heldReason() };
    Outcome outcome = m_text.update(keys, change, beforeWrite);
    // A server that started meanwhile: the file's store refused under its lock.
    if (outcome.status == Status::Refused && WineServer::isRunning(m_prefix))
        outcome.reason = heldReason();
    return outcome;
}

} // namespace machine
