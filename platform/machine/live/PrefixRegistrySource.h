#pragma once

// A registry file of a Wine prefix (system.reg or user.reg), read and changed wherever its newest
// state is, decided at each call: while the prefix's Wine server runs and our Wine reaches it,
// through that server; while one runs that cannot be asked (behind a sandbox's own /tmp, or not
// answering), read from the file as last saved, with a note saying so, and never written, since
// the server would write its copy over the file; otherwise the file itself.

#include "machine/registry/RegistrySource.h"
#include "machine/registry/TextRegistrySource.h"

namespace machine {

class PrefixRegistrySource final : public RegistrySource {
public:
    enum class Which { Machine, User }; // system.reg (HKEY_LOCAL_MACHINE), user.reg (HKEY_CURRENT_USER)

    PrefixRegistrySource(std::filesystem::path prefix, Which which,
                         TextRegistrySource::Reading reading = TextRegistrySource::Reading::Kept);

    const std::filesystem::path& file() const override { return m_text.file(); }
    std::shared_ptr<const RegistryKeys> read(const std::vector<std::u16string>& keys, Outcome& outcome) override;
    std::optional<std::string> writeRefusal() override;
    Outcome update(const std::vector<std::u16string>& keys, const std::function<bool(RegistryEdit&)>& change,
                   const std::function<bool()>& beforeWrite = {}) override;

    // Through the server as above where one can be asked; otherwise the file's own, the fastest.
    // Where the last call went is kept for the calls that need not look again: a handle's file
    // brought up to this process's latest, and a change or removal, which the file's store refuses
    // under its lock where a server runs (a removal that joins others waiting in the file goes
    // with them, written or refused together at the flush).
    // Volatile keys are this process's whether or not a server runs: none ever reaches it.
    std::shared_ptr<const RegistryFile> keyFile(std::u16string_view path, bool fresh, Outcome& outcome) override;
    VolatileKeys* volatileKeys() override { return m_text.volatileKeys(); }
    Outcome removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                        const RegistryFile* seenIn = nullptr, const RegistryFile::Key* seen = nullptr) override;
    Outcome flush() override;

private:
    // Counts what the file's source counted since the last look.
    void followText();
    // `make` applied to the file or to the server, wherever the registry is now.
    template<typename Make>
    Outcome makeChange(bool fileFirst, Make&& make);

    // The server's source where one runs and can be asked; `held` says whether one runs at all.
    std::unique_ptr<RegistrySource> server(bool& held);
    std::string heldReason() const;

    std::filesystem::path m_prefix;
    Which m_which;
    TextRegistrySource m_text;
    std::uint64_t m_textSeen = 0;
    bool m_throughServer = false; // where the last call that looked went
};

} // namespace machine
