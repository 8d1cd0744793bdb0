#include "machine/hive/HiveRegistrySource.h"

#include "machine/hive/HiveKeys.h"
#include "machine/hive/HiveStore.h"

namespace machine {

HiveRegistrySource::HiveRegistrySource(std::filesystem::path hive, std::optional<std::filesystem::path> hibernationFile)
    : m_file(std::move(hive))
    , m_hibernationFile(std::move(hibernationFile))
{
}

HiveStore& HiveRegistrySource::store() const { return HiveStore::forFile(m_file, m_hibernationFile); }

std::shared_ptr<const RegistryKeys> HiveRegistrySource::read(const std::vector<std::u16string>&, Outcome& outcome)
{
    HiveStore& s = store();
    HiveStore::Status status {};
    std::shared_ptr<const Hive> hive = s.load(status);
    if (!hive) {
        // The store's reason names the file already.
        const std::string why = s.error().empty() ? "cannot read " + m_file.string() : s.error();
        outcome = { status == HiveStore::Status::Missing ? Status::Missing : Status::BadFile, why };
        return nullptr;
    }
    outcome = {};
    return std::make_shared<HiveKeys>(std::move(hive));
}

std::optional<std::string> HiveRegistrySource::writeRefusal() { return store().writeRefusal(); }

RegistrySource::Outcome HiveRegistrySource::update(const std::vector<std::u16string>&,
                                                   const std::function<bool(RegistryEdit&)>& change,
                                                   const std::function<bool()>& beforeWrite)
{
    HiveStore& s = store();
    bool declined = false;
    HiveStore::Status status = s.update([&](Hive& hive) {
        HiveEdit edit(hive);
        declined = !change(edit) || (beforeWrite && !beforeWrite());
        return !declined;
    });
    if (status == HiveStore::Status::Ok && !declined)
        advance();
    switch (status) {
    case HiveStore::Status::Ok: return declined ? Outcome{ Status::Declined, {} } : Outcome{};
    case HiveStore::Status::AccessDenied: {
        std::optional<std::string> refusal = s.writeRefusal();
        return { Status::Refused, refusal ? *refusal + "; nothing was changed" : "cannot write " + m_file.string() };
    }
    case HiveStore::Status::Missing: return { Status::Missing, m_file.string() + " does not exist" };
    case HiveStore::Status::BadFile: return { Status::BadFile, s.error().empty() ? "cannot read " + m_file.string() : s.error() };
    case HiveStore::Status::WriteFailed: break;
    }
    return { Status::Failed, s.error().empty() ? "cannot write " + m_file.string() : s.error() };
}

} // namespace machine
