// The junction tables of the machines this process opened, one for each root folder.

#include "machine/root/MachineRoot.h"

#include "machine/files/FileStamp.h"
#include "machine/paths/Junctions.h"
#include "machine/startup/StartUpFolders.h"

#include <map>
#include <mutex>

namespace machine {

namespace {

struct Worked {
    FileStamp userRegistry;
    std::shared_ptr<const JunctionTable> table;
};

std::mutex s_mutex;
std::map<std::filesystem::path, Worked> s_tables;

FileStamp stampOf(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? FileStamp::of(info) : FileStamp{};
}

} // namespace

std::shared_ptr<const JunctionTable> MachineRoot::junctions() const
{
    const FileStamp stamp = stampOf(userRegistryFile());
    {
        std::lock_guard lock(s_mutex);
        auto found = s_tables.find(m_folder);
        if (found != s_tables.end() && found->second.userRegistry == stamp)
            return found->second.table;
    }
    // Worked out without the lock: it reads user.reg, and maps paths that pass no junction.
    auto table = std::make_shared<const JunctionTable>(startup::junctionTable(*this));
    std::lock_guard lock(s_mutex);
    s_tables[m_folder] = Worked{stamp, table};
    return table;
}

} // namespace machine
