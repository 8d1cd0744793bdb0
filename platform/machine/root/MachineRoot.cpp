#include "machine/root/MachineRoot.h"

#include "machine/files/HostFile.h"
#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryFormat.h"
#include "machine/root/ChosenMachine.h"
#include "machine/root/UserFolders.h"
#include "machine/startup/Places.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <forward_list>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace machine {

namespace {

std::mutex s_mutex;
// Every root this process has had: one chosen later takes the place of the current one, and a
// pointer handed out earlier still reads the machine it was handed out for.
std::forward_list<MachineRoot> s_roots;
const MachineRoot* s_current = nullptr;
bool s_looked = false;
std::string s_error;
std::string s_notice;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whose place the chosen folder is: the program's may be made when missing; Wine's is used as it
// stands or not at all.
enum class Place { Program, Wine };

struct Chosen {
    std::filesystem::path folder;
    Place place;
    const char* namedBy = ""; // for a message about a place of Wine's
};

// The folder as the roots compare it: absolute, without "." or ".." and without a final slash.
std::filesystem::path normalised(const std::filesystem::path& folder, std::error_code& ec)
{
    std::filesystem::path normal = std::filesystem::absolute(folder, ec).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

std::filesystem::path ownFolder()
{
    const std::filesystem::path data = user_folders::dataHome();
    return data.empty() ? data : (data / "pellomarch").lexically_normal();
}

// The machine chosen last where it still is one: the program's own folder always is, as it is
// made again when missing. One that is gone is forgotten, and `gone` says why, once.
std::optional<Chosen> chosenLast(std::string& gone)
{
    std::optional<std::filesystem::path> last = chosen_machine::read();
    if (!last)
        return std::nullopt;
    if (*last == ownFolder())
        return Chosen{*last, Place::Program};
    if (std::string why = MachineRoot::whyNoMachine(*last); !why.empty()) {
        gone = "The machine chosen last, " + last->string() + ", " + why;
        chosen_machine::forget();
        return std::nullopt;
    }
    return Chosen{*last, Place::Wine, "chosen last"};
}

Chosen chosenFolder(std::string& gone)
{
    std::string root = environment("PELLOMARCH_ROOT");
    if (!root.empty())
        return {root, Place::Program};
    std::string prefix = environment("WINEPREFIX");
    if (!prefix.empty())
        return {prefix, Place::Wine, "that WINEPREFIX names"};
    if (std::optional<Chosen> last = chosenLast(gone))
        return *last;
    std::filesystem::path home = user_folders::home();
    // Wine's own default prefix, where it is one: Wine made it and wrote its registry there.
    if (!home.empty()) {
        struct stat info {};
        std::filesystem::path wine = home / ".wine";
        if (::stat((wine / "system.reg").c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return {wine, Place::Wine, "of Wine's default prefix"};
    }
    std::filesystem::path data = ownFolder();
    return {data, Place::Program};
}

// Left in every machine the program makes, so that a root named later by a variable is known to
// be its own. A file Wine never looks at.
constexpr const char OwnMark[] = ".pellomarch-machine";
constexpr const char OwnMarkText[] = "This Windows machine was made by Pellomarch, which keeps it.\n";

// The data folder is the program's alone, however it is named and with or without the mark
// (machines made before it had none); any other root is the program's only where it carries the
// mark.
MachineRoot::Keeper keeperOf(const std::filesystem::path& folder)
{
    const std::filesystem::path own = ownFolder();
    if (!own.empty() && own == folder)
        return MachineRoot::Keeper::Program;
    struct stat info {};
    return ::lstat((folder / OwnMark).c_str(), &info) == 0 && S_ISREG(info.st_mode) ? MachineRoot::Keeper::Program
                                                                                   : MachineRoot::Keeper::User;
}

std::string describe(const std::filesystem::path& folder, const char* what, int code)
{
    return "The machine folder " + folder.string() + " " + what + ": " + std::strerror(code);
}

bool writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Writes a new file whole, flushed, where none stands; true also where one stands already.
bool writeNewFile(const std::filesystem::path& file, const std::string& text)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST;
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return written;
}

// A registry file holding nothing but the Run key, written as Wine writes its own.
std::string newRegistryText()
{
    auto file = RegistryFile::parse(registry_format::prologue(u"REGISTRY\\Machine", "win32"));
    const startup::Place& run = *startup::findPlace(startup::MachineKind::WinePrefix, "hklm-run");
    file->createKey(startup::keyPath(run, false), u"", RegistryTime::now());
    return file->serialize();
}

// Fills a fresh folder with the smallest Windows the program needs. errno tells why on failure.
bool populate(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder / "drive_c" / "WINDOWS" / "Start Menu" / "Programs" / "StartUp", ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    std::filesystem::path devices = folder / "dosdevices";
    if (::mkdir(devices.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    if (::symlink("../drive_c", (devices / "c:").c_str()) != 0 && errno != EEXIST)
        return false;
    if (::symlink("/", (devices / "z:").c_str()) != 0 && errno != EEXIST)
        return false;

    return writeNewFile(folder / OwnMark, OwnMarkText) && writeNewFile(folder / "system.reg", newRegistryText());
}

bool isEmptyFolder(const std::filesystem::path& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

void removeQuietly(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A new root appears whole or not at all: it is built in a sibling folder and renamed into place.
// rename() also replaces an empty folder, and fails when another process got there first with
// its own complete root, which is then used.
bool create(const std::filesystem::path& folder, std::string& error)
{
    std::filesystem::path parent = folder.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        error = describe(folder, "cannot be created", ec.value());
        return false;
    }

    std::string hidden = ".";
    hidden += folder.filename().string();
    hidden += ".new-XXXXXX";
    std::string pattern = (parent / hidden).string();
    if (!::mkdtemp(pattern.data())) {
        // Kept before the look at the folder, whose stat sets errno of its own.
        int code = errno;
        // A folder we may fill but not replace: fill it in place, piece by piece.
        if (std::filesystem::is_directory(folder, ec)) {
            if (populate(folder))
                return true;
            code = errno;
        }
        error = describe(folder, "cannot be created", code);
        return false;
    }
    std::filesystem::path staging = pattern;
    // mkdtemp makes the folder private; give it the mode an ordinary mkdir would, or keep the
    // mode of the empty folder it is about to replace.
    struct stat existing {};
    ::chmod(staging.c_str(), ::stat(folder.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0777 & ~creationMask());
    if (!populate(staging)) {
        int code = errno;
        removeQuietly(staging);
        error = describe(folder, "cannot be created", code);
        return false;
    }
    if (::rename(staging.c_str(), folder.c_str()) != 0) {
        int code = errno;
        removeQuietly(staging);
        if (code != ENOTEMPTY && code != EEXIST) {
            error = describe(folder, "cannot be created", code);
            return false;
        }
    }
    return true;
}

std::optional<MachineRoot> openChosen(const Chosen& chosen, std::string& error)
{
    std::filesystem::path folder = chosen.folder;
    if (folder.empty()) {
        error = "No machine folder: neither PELLOMARCH_ROOT, WINEPREFIX, XDG_DATA_HOME nor HOME is set";
        return std::nullopt;
    }
    std::error_code ec;
    folder = normalised(folder, ec);
    if (ec) {
        error = describe(folder, "cannot be found", ec.value());
        return std::nullopt;
    }

    // A Wine prefix is the user's and Wine's to make: a mistyped name must not become one (Wine
    // would then refuse the 32-bit prefix that a new root is).
    if (chosen.place == Place::Wine) {
        if (std::string why = MachineRoot::whyNoMachine(folder); !why.empty()) {
            error = "The folder " + folder.string() + " " + chosen.namedBy + " " + why;
            return std::nullopt;
        }
        error.clear();
        return MachineRoot(folder, keeperOf(folder));
    }

    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            error = describe(folder, "cannot be opened", errno);
            return std::nullopt;
        }
        // A link to nothing stays a link: creating the root would put a folder in its place.
        // Anything else found now is another process's root, renamed into place since the first
        // look, which create() then takes as it is.
        if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            error = describe(folder, "is a link that leads nowhere", ENOENT);
            return std::nullopt;
        }
        if (!create(folder, error))
            return std::nullopt;
    } else if (!S_ISDIR(info.st_mode)) {
        error = describe(folder, "cannot be opened", ENOTDIR);
        return std::nullopt;
    } else if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        error = describe(folder, "cannot be opened", errno);
        return std::nullopt;
    } else if (isEmptyFolder(folder)) {
        // An empty folder is a root still to be made (mkdir then first start), not a prefix.
        if (!create(folder, error))
            return std::nullopt;
    }
    // Whatever is there now (ours or a Wine prefix) is used as it is.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = describe(folder, "cannot be opened", errno ? errno : ENOTDIR);
        return std::nullopt;
    }
    error.clear();
    return MachineRoot(folder, keeperOf(folder));
}

std::optional<MachineRoot> open(std::string& error, std::string& notice)
{
    std::string gone;
    std::optional<MachineRoot> root = openChosen(chosenFolder(gone), error);
    if (root && !gone.empty())
        notice = gone + ". Pellomarch opens " + root->folder().string() + " instead.";
    return root;
}

// What choose() says of a folder that holds no machine.
std::string whyNotChosen(const std::filesystem::path& folder, const std::string& why)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), R_OK | X_OK) == 0)
        return "The folder " + folder.string() + " is no Wine prefix (it holds no system.reg) and no Windows "
               "installation (it holds no Windows/System32/config/SOFTWARE)";
    return "The folder " + folder.string() + " " + why;
}

} // namespace

MachineRoot::MachineRoot(std::filesystem::path folder, Keeper keeper)
    : m_folder(std::move(folder))
    , m_windows(WindowsInstallation::at(m_folder))
    , m_keeper(m_windows ? Keeper::User : keeper)
{
}

std::string MachineRoot::whyNoMachine(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno == ENOENT ? "does not exist" : std::string("cannot be opened: ") + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "is not a folder";
    if (::access(folder.c_str(), R_OK | X_OK) != 0)
        return std::string("cannot be opened: ") + std::strerror(errno);
    if (::stat((folder / "system.reg").c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return {};
    if (WindowsInstallation::at(folder))
        return {};
    return "holds no system.reg: it is no Wine prefix";
}

bool MachineRoot::ensureUserRegistry() const
{
    const std::filesystem::path file = userRegistryFile();
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0)
        return true;
    // Wine's own name for the one user of a prefix.
    auto text = RegistryFile::parse(registry_format::prologue(u"REGISTRY\\User\\S-1-5-21-0-0-0-1000", is64Bit() ? "win64" : "win32"));
    std::string temporary = (m_folder / ".user.reg.new-XXXXXX").string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool written = text && writeAll(fd, text->serialize()) && ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    // link() never replaces a file another process made meanwhile.
    bool linked = written && (::link(temporary.c_str(), file.c_str()) == 0 || errno == EEXIST);
    if (written && !linked)
        saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return linked;
}

bool MachineRoot::is64Bit() const
{
    if (m_windows)
        return m_windows->is64Bit();
    FILE* file = std::fopen(systemRegistryFile().c_str(), "re");
    if (!file)
        return false;
    char line[128];
    bool wide = false;
    // The architecture line comes with the header, before the first key.
    for (int i = 0; i < 8 && std::fgets(line, sizeof line, file) && line[0] != '['; ++i)
        wide = wide || std::strncmp(line, "#arch=win64", 11) == 0;
    std::fclose(file);
    return wide;
}

const MachineRoot* MachineRoot::current()
{
    std::lock_guard lock(s_mutex);
    if (!s_looked) {
        if (std::optional<MachineRoot> root = open(s_error, s_notice)) {
            s_roots.push_front(std::move(*root));
            s_current = &s_roots.front();
        }
        s_looked = true;
    }
    return s_current;
}

bool MachineRoot::choose(const std::filesystem::path& folder, std::string& reason)
{
    std::error_code ec;
    const std::filesystem::path normal = normalised(folder, ec);
    const bool own = !ec && normal == ownFolder();
    if (!own) {
        if (std::string why = whyNoMachine(normal); !why.empty()) {
            reason = whyNotChosen(normal, why);
            return false;
        }
    }
    std::optional<MachineRoot> root = openChosen({normal, own ? Place::Program : Place::Wine, "chosen"}, reason);
    if (!root)
        return false;
    // A record that cannot be written costs only the next start's choice, which then follows
    // the rest of the order.
    chosen_machine::write(root->folder());
    std::lock_guard lock(s_mutex);
    s_roots.push_front(std::move(*root));
    s_current = &s_roots.front();
    s_looked = true;
    s_error.clear();
    return true;
}

std::filesystem::path MachineRoot::ownMachineFolder()
{
    return ownFolder();
}

void MachineRoot::reset()
{
    std::lock_guard lock(s_mutex);
    s_current = nullptr;
    s_roots.clear();
    s_error.clear();
    s_notice.clear();
    s_looked = false;
}

const std::string& MachineRoot::error()
{
    std::lock_guard lock(s_mutex);
    return s_error;
}

std::string MachineRoot::takeNotice()
{
    std::lock_guard lock(s_mutex);
    return std::exchange(s_notice, std::string());
}

} // namespace machine
