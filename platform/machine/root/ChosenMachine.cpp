#include "machine/root/ChosenMachine.h"

#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/root/UserFolders.h"

#include <cerrno>
#include <unistd.h>

namespace machine::chosen_machine {

namespace {

// A folder's name and its line end; anything longer is no record of ours.
constexpr std::size_t MaxRecordSize = 8192;

} // namespace

std::filesystem::path recordFile()
{
    const std::filesystem::path config = user_folders::configHome();
    return config.empty() ? config : config / "pellomarch" / "machine";
}

std::optional<std::filesystem::path> read()
{
    const std::filesystem::path file = recordFile();
    if (file.empty())
        return std::nullopt;
    std::optional<std::string> text = readHostFile(file, MaxRecordSize);
    // The folder's name is every byte but the final line end: a name may hold any other.
    if (!text || text->size() < 2 || text->back() != '\n' || text->front() != '/')
        return std::nullopt;
    text->pop_back();
    return std::filesystem::path(*text);
}

bool write(const std::filesystem::path& folder)
{
    const std::filesystem::path file = recordFile();
    if (file.empty()) {
        errno = ENOENT;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    if (int error = replaceFile(file, folder.string() + "\n")) {
        errno = error;
        return false;
    }
    return true;
}

void forget()
{
    const std::filesystem::path file = recordFile();
    if (!file.empty())
        ::unlink(file.c_str());
}

} // namespace machine::chosen_machine
