#include "win/FileApi.h"

#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "TestFolder.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using machine::MachineRoot;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr const char* Startup = "C:\\WINDOWS\\startm~1\\programs\\startup\\";

struct Entry {
    std::string name;
    DWORD attributes;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << e.name << "/0x" << std::hex << e.attributes;
}

// Every entry the search delivers, in its order; empty with the last error when none.
std::vector<Entry> search(const std::string& pattern, DWORD* error = nullptr)
{
    WIN32_FIND_DATAA data;
    SetLastError(0);
    HANDLE handle = FindFirstFileA(pattern.c_str(), &data);
    std::vector<Entry> entries;
    if (handle == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return entries;
    }
    do
        entries.push_back({data.cFileName, data.dwFileAttributes});
    while (FindNextFileA(handle, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(handle));
    return entries;
}

std::vector<std::string> readdirOrder(const fs::path& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
            names.push_back(entry->d_name);
    ::closedir(dir);
    return names;
}

class FileApiTest : public testing::Test {
protected:
    void SetUp() override
    {
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    }
    void TearDown() override { MachineRoot::reset(); }

    fs::path driveC() const { return m_tmp / "root/drive_c"; }
    fs::path startup() const { return driveC() / "WINDOWS/Start Menu/Programs/StartUp"; }

    TestFolder m_tmp;
    ScopedEnv m_env{"PELLOMARCH_ROOT", (m_tmp / "root").string()};
};

TEST_F(FileApiTest, WindowsDirectory)
{
    char buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    // Too small: the size needed with the NUL, and the buffer untouched.
    std::strcpy(buffer, "unchanged");
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 11u);

    // A Wine prefix spells it in lower case.
    fs::create_directories(m_tmp / "prefix/drive_c/windows");
    fs::create_directories(m_tmp / "prefix/dosdevices");
    fs::create_directory_symlink("../drive_c", m_tmp / "prefix/dosdevices/c:");
    ScopedEnv prefix("PELLOMARCH_ROOT", (m_tmp / "prefix").string());
    MachineRoot::reset();
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
    EXPECT_STREQ(buffer, "C:\\windows");

    // No machine at all.
    writeFile(m_tmp / "file");
    ScopedEnv broken("PELLOMARCH_ROOT", (m_tmp / "file/root").string());
    MachineRoot::reset();
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 0u);
}

TEST_F(FileApiTest, EmptyStartupFolderHasOnlyTheDots)
{
    EXPECT_EQ(search(std::string(Startup) + "*.*"),
              (std::vector<Entry>{{".", FILE_ATTRIBUTE_DIRECTORY}, {"..", FILE_ATTRIBUTE_DIRECTORY}}));
}

TEST_F(FileApiTest, EntriesInDirectoryOrderWithTheirAttributes)
{
    writeFile(startup() / "Notepad.Lnk", "link");
    writeFile(startup() / ".hidden", "h");
    writeFile(startup() / "locked.txt", "r");
    ::chmod((startup() / "locked.txt").c_str(), 0444);
    fs::create_directories(startup() / "Sub Folder/deeper");
    writeFile(startup() / "Sub Folder/inner.txt");
    writeFile(startup() / "back\\slash");
    fs::create_symlink("nowhere", startup() / "dangling");
    fs::create_directory_symlink("Sub Folder", startup() / "folder link");

    std::map<std::string, DWORD> attributes = {
        {"Notepad.Lnk", FILE_ATTRIBUTE_ARCHIVE},
        {".hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"locked.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"Sub Folder", FILE_ATTRIBUTE_DIRECTORY},
        {"back\\slash", FILE_ATTRIBUTE_ARCHIVE},
        {"dangling", FILE_ATTRIBUTE_ARCHIVE},
        {"folder link", FILE_ATTRIBUTE_DIRECTORY},
    };
    std::vector<Entry> expected = {{".", FILE_ATTRIBUTE_DIRECTORY}, {"..", FILE_ATTRIBUTE_DIRECTORY}};
    for (const std::string& name : readdirOrder(startup()))
        expected.push_back({machine::hostNameToWindows(name), attributes.at(name)});
    EXPECT_EQ(search(std::string(Startup) + "*.*"), expected);
    EXPECT_EQ(search(std::string(Startup) + "*"), expected);
}

TEST_F(FileApiTest, LargeFolderKeepsDirectoryOrder)
{
    // Enough entries for the listing to be shared out in many runs.
    fs::path folder = driveC() / "large";
    for (int i = 0; i < 3000; ++i) {
        std::string name = "entry " + std::to_string(i) + (i % 7 == 0 ? ".txt" : ".Lnk");
        if (i % 100 == 0)
            fs::create_directories(folder / name);
        else
            writeFile(folder / name, std::string(static_cast<size_t>(i % 13), 'x'));
    }
    std::vector<Entry> expected = {{".", FILE_ATTRIBUTE_DIRECTORY}, {"..", FILE_ATTRIBUTE_DIRECTORY}};
    std::vector<Entry> texts;
    for (const std::string& name : readdirOrder(folder)) {
        Entry entry{name, fs::is_directory(folder / name) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE};
        expected.push_back(entry);
        if (name.ends_with(".txt"))
            texts.push_back(entry);
    }
    EXPECT_EQ(search("C:\\large\\*.*"), expected);
    EXPECT_EQ(search("C:\\large\\*.TXT"), texts);

    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA("C:\\large\\entry 2998.Lnk", &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 2998u % 13);
    FindClose(handle);
    size_t sized = 0;
    handle = FindFirstFileA("C:\\large\\*", &data);
    do
        sized += std::string(data.cFileName) == "entry 2998.Lnk" && data.nFileSizeLow == 2998u % 13;
    while (FindNextFileA(handle, &data));
    FindClose(handle);
    EXPECT_EQ(sized, 1u);
}

// The record of each entry as the host describes it, by name: attributes aside, what a search
// must report of it.
struct Facts {
    DWORD sizeHigh, sizeLow;
    std::uint64_t changed, accessed, written;
    bool operator==(const Facts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Facts& f)
{
    return out << f.sizeHigh << ":" << f.sizeLow << " c" << f.changed << " a" << f.accessed << " w" << f.written;
}

std::uint64_t ticks(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::uint64_t ticks(const timespec& time)
{
    return (static_cast<std::uint64_t>(time.tv_sec) + 11644473600u) * 10000000u + static_cast<std::uint64_t>(time.tv_nsec) / 100;
}

std::map<std::string, Facts> searchFacts(const std::string& pattern)
{
    std::map<std::string, Facts> found;
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(pattern.c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE)
        return found;
    do
        found[data.cFileName] = {data.nFileSizeHigh, data.nFileSizeLow, ticks(data.ftCreationTime),
                                 ticks(data.ftLastAccessTime), ticks(data.ftLastWriteTime)};
    while (FindNextFileA(handle, &data));
    FindClose(handle);
    found.erase("..");
    if (found.contains("."))
        found["."].accessed = 0;
    return found;
}

std::map<std::string, Facts> hostFacts(const fs::path& folder)
{
    std::map<std::string, Facts> facts;
    for (const std::string& name : readdirOrder(folder)) {
        struct stat info {};
        ::stat((folder / name).c_str(), &info);
        const auto size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
        facts[name] = {static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), ticks(info.st_ctim),
                       ticks(info.st_atim), ticks(info.st_mtim)};
    }
    // The folder's own access time moves as it is read: "." is compared by its other times.
    struct stat info {};
    ::stat(folder.c_str(), &info);
    facts["."] = {0, 0, ticks(info.st_ctim), 0, ticks(info.st_mtim)};
    return facts;
}

// Files of `count` different sizes and times, so that a record taken from another entry shows.
void makeDatedFiles(const fs::path& folder, int count, int sizeShift)
{
    fs::create_directories(folder / "sub");
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("file " + std::to_string(i) + ".Lnk");
        writeFile(path, std::string(static_cast<size_t>((i + sizeShift) % 17), 'x'));
        const timespec times[2] = {{1000000000 + i * 7, i * 1000}, {1200000000 + i * 3, 999999900 - i}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

TEST_F(FileApiTest, EveryEntryCarriesItsOwnSizeAndTimes)
{
    // A small folder, one large enough to be shared out, and a file past 4 GiB.
    makeDatedFiles(driveC() / "small", 3, 0);
    makeDatedFiles(driveC() / "large", 1500, 0);
    const fs::path big = driveC() / "small/big";
    writeFile(big);
    fs::resize_file(big, (5ull << 32) + 7); // sparse
    for (const char* name : {"small", "large"}) {
        std::map<std::string, Facts> expected = hostFacts(driveC() / name);
        EXPECT_EQ(searchFacts(std::string("C:\\") + name + "\\*.*"), expected) << name;
    }
    EXPECT_EQ(searchFacts("C:\\small\\big")["big"].sizeHigh, 5u);
    EXPECT_EQ(searchFacts("C:\\small\\big")["big"].sizeLow, 7u);
}

TEST_F(FileApiTest, LargeFoldersSearchedAtOnceKeepTheirOwnEntries)
{
    // The same names in both, with other sizes: an entry described through the other folder shows.
    makeDatedFiles(driveC() / "one", 2000, 0);
    makeDatedFiles(driveC() / "two", 2000, 5);
    const std::map<std::string, Facts> one = hostFacts(driveC() / "one");
    const std::map<std::string, Facts> two = hostFacts(driveC() / "two");
    ASSERT_NE(one, two);
    std::map<std::string, Facts> found[2];
    auto searchOften = [&](int which) {
        for (int round = 0; round < 5; ++round) {
            found[which] = searchFacts(which == 0 ? "C:\\one\\*" : "C:\\two\\*");
            if (found[which] != (which == 0 ? one : two))
                return;
        }
    };
    std::thread other(searchOften, 1);
    searchOften(0);
    other.join();
    EXPECT_EQ(found[0], one);
    EXPECT_EQ(found[1], two);
}

TEST_F(FileApiTest, PatternsMissingFoldersAndNoMatch)
{
    for (const char* name : {"a.txt", "b.TXT", "c.lnk", "abc"})
        writeFile(driveC() / "p" / name);
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
        DWORD error;
    } cases[] = {
        {"C:\\p\\*.txt", {"a.txt", "b.TXT"}, 0},
        {"c:\\P\\?.*", {"a.txt", "b.TXT", "c.lnk"}, 0},
        {"C:\\p\\a*", {"a.txt", "abc"}, 0},
        {"C:\\p\\ABC", {"abc"}, 0},
        {"C:\\p\\*.xyz", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\p\\nothing", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {"C:\\p\\a.txt\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {"C:\\WINDOWS\\startm~1\\programs\\nowhere\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {"Q:\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {"C:\\p\\", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\p*\\*.*", {}, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        std::vector<std::string> names;
        for (const Entry& e : search(c.pattern, &error))
            if (e.name != "." && e.name != "..")
                names.push_back(e.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
}

TEST_F(FileApiTest, DriveRootHasNoDots)
{
    std::vector<Entry> entries = search("C:\\*.*");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (Entry{"WINDOWS", FILE_ATTRIBUTE_DIRECTORY}));
    // C:\.. is C:\ again.
    EXPECT_EQ(search("C:\\WINDOWS\\..\\*.*"), entries);
}

TEST_F(FileApiTest, RelativePatternFollowsTheCurrentFolder)
{
    fs::create_directories(m_tmp / "cwd/Registry/child");
    fs::path saved = fs::current_path();
    fs::current_path(m_tmp / "cwd");
    std::vector<Entry> entries = search("Registry\\*.*");
    fs::current_path(saved);
    EXPECT_EQ(entries, (std::vector<Entry>{{".", FILE_ATTRIBUTE_DIRECTORY},
                                           {"..", FILE_ATTRIBUTE_DIRECTORY},
                                           {"child", FILE_ATTRIBUTE_DIRECTORY}}));
}

TEST_F(FileApiTest, NamesTooLongForTheRecordAreSkipped)
{
    // 100 colons are 300 bytes in their Windows form.
    writeFile(startup() / std::string(100, ':'));
    writeFile(startup() / std::string(255, 'n'));
    std::vector<Entry> entries = search(std::string(Startup) + "*.*");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].name, std::string(255, 'n'));
}

TEST_F(FileApiTest, ListedNameDeletesExactlyThatFile)
{
    fs::create_directories(driveC() / "x");
    writeFile(startup() / "a\\..\\..\\x", "listed");
    writeFile(startup() / "x", "neighbour");
    std::vector<Entry> entries = search(std::string(Startup) + "a*");
    ASSERT_EQ(entries.size(), 1u);
    std::string path = std::string(Startup) + entries[0].name;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(DeleteFileA(path.c_str()), TRUE);
    EXPECT_FALSE(fs::exists(startup() / "a\\..\\..\\x"));
    EXPECT_TRUE(fs::exists(startup() / "x"));
    EXPECT_TRUE(fs::exists(driveC() / "x"));
}

TEST_F(FileApiTest, DeleteFile)
{
    writeFile(startup() / "Program.Lnk");
    writeFile(m_tmp / "target", "kept");
    fs::create_symlink(m_tmp / "target", startup() / "link");
    fs::create_symlink(m_tmp / "nowhere", startup() / "dangling");
    fs::create_directories(startup() / "folder");

    struct Case {
        const char* name;
        BOOL result;
        DWORD error;
    } cases[] = {
        {"program.lnk", TRUE, 0},
        {"link", TRUE, 0},
        {"dangling", TRUE, 0},
        {"folder", FALSE, ERROR_ACCESS_DENIED},
        {"program.lnk", FALSE, ERROR_FILE_NOT_FOUND},
        {"missing\\x", FALSE, ERROR_PATH_NOT_FOUND},
        {"bad|name", FALSE, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        std::string path = std::string(Startup) + c.name;
        EXPECT_EQ(DeleteFileA(path.c_str()), c.result) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(readdirOrder(startup()), std::vector<std::string>{"folder"});
    EXPECT_EQ(testing_support::readFile(m_tmp / "target"), "kept");
    EXPECT_FALSE(fs::exists(m_tmp / "nowhere"));
}

// A file is deleted only once the journal keeps its bytes for undo.
TEST_F(FileApiTest, ADeletionTheJournalCannotKeepIsNotMade)
{
    writeFile(startup() / "Program.Lnk", "the link's bytes");
    writeFile(m_tmp / "state/pellomarch", "a file where the journal's folder would be");
    ScopedEnv state("XDG_STATE_HOME", (m_tmp / "state").string());
    const std::string path = std::string(Startup) + "Program.Lnk";
    SetLastError(0);
    EXPECT_EQ(DeleteFileA(path.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_EQ(testing_support::readFile(startup() / "Program.Lnk"), "the link's bytes");

    fs::remove(m_tmp / "state/pellomarch");
    EXPECT_EQ(DeleteFileA(path.c_str()), TRUE);
    EXPECT_FALSE(fs::exists(startup() / "Program.Lnk"));
}

TEST_F(FileApiTest, FileAttributes)
{
    writeFile(startup() / ".profile");
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((std::string(Startup) + ".PROFILE").c_str()),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileApiTest, SearchHandles)
{
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA("C:\\*", &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileA(handle, &data));
    EXPECT_FALSE(FindNextFileA(handle, &data));
    EXPECT_TRUE(FindClose(handle));
    // A handle that was closed, or never given out, is refused, not followed.
    int notAHandle = 0;
    for (HANDLE bad : {handle, static_cast<HANDLE>(&notAHandle), INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(FindNextFileA(bad, &data));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(FindClose(bad));
    }
}

TEST_F(FileApiTest, ShortPathName)
{
    fs::create_directories(driveC() / "Program Files/My App");
    fs::create_directories(driveC() / "[]");
    struct Case {
        const char* path;
        const char* shortPath;
    } cases[] = {
        {"C:\\WINDOWS\\Start Menu\\Programs\\StartUp", "C:\\WINDOWS\\STARTM~1\\Programs\\StartUp"},
        {"c:\\program files\\my app\\", "C:\\PROGRA~1\\MYAPP~1\\"},
        {"C:\\WINDOWS\\startm~1", "C:\\WINDOWS\\STARTM~1"},
        {"C:\\[]", "C:\\[]"},
        {"C:\\", "C:\\"},
    };
    char buffer[MAX_PATH];
    for (const Case& c : cases) {
        DWORD length = GetShortPathNameA(c.path, buffer, MAX_PATH);
        EXPECT_EQ(std::string(buffer), c.shortPath) << c.path;
        EXPECT_EQ(length, std::strlen(c.shortPath)) << c.path;
    }
    EXPECT_EQ(GetShortPathNameA("C:\\Program Files", buffer, 5), 12u);
    EXPECT_EQ(GetShortPathNameA("C:\\Program Files", nullptr, 0), 12u);
    // In place, as callers do.
    std::strcpy(buffer, "C:\\Program Files");
    EXPECT_EQ(GetShortPathNameA(buffer, buffer, MAX_PATH), 11u);
    EXPECT_STREQ(buffer, "C:\\PROGRA~1");
    SetLastError(0);
    EXPECT_EQ(GetShortPathNameA("C:\\Program Files\\none", buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApiTest, ModuleFileNameThroughZ)
{
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;

    char buffer[MAX_PATH * 4];
    DWORD written = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(written, 3u);
    EXPECT_EQ(std::string(buffer, 3), "Z:\\");
    EXPECT_EQ(written, std::strlen(buffer));
    EXPECT_EQ(GetUnixFileNameA(buffer), self);
    EXPECT_EQ(GetDosFileNameA(self), buffer);

    // Too small: cut, terminated, the capacity returned.
    char small[6];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 6u);
    EXPECT_STREQ(small, std::string(buffer, 5).c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(FileApiTest, UnixAndDosNames)
{
    EXPECT_EQ(GetUnixFileNameA("c:\\windows\\startm~1"), (driveC() / "WINDOWS/Start Menu").string());
    EXPECT_EQ(GetUnixFileNameA("C:\\new\\file.txt"), (driveC() / "new/file.txt").string());
    EXPECT_EQ(GetUnixFileNameA("C:\\bad<name"), "");
    EXPECT_EQ(GetDosFileNameA((driveC() / "WINDOWS").c_str()), "C:\\WINDOWS");
    EXPECT_EQ(GetDosFileNameA("/usr"), "Z:\\usr");
    EXPECT_EQ(GetDosFileNameA(""), "");
}

} // namespace
