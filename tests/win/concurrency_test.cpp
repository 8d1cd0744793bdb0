// Several copies of the program writing the same key at once, through the registry functions:
// every value each one set is there afterwards, once, with the data it was last given.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int Processes = 4, ValuesEach = 200;

std::string valueName(int process, int i) { return "Program " + std::to_string(process) + "." + std::to_string(i); }
std::string valueData(int process, int i, int pass)
{
    return "C:\\Programs\\" + std::to_string(process) + "\\" + std::to_string(i) + (pass ? ".exe" : ".old");
}

// One copy: sets each of its values, then sets each again with new data. Exits with the number of
// calls that failed.
[[noreturn]] void writeValues(int process, int start)
{
    char go;
    if (::read(start, &go, 1) != 0)
        ::_exit(100);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        ::_exit(101);
    int failures = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < ValuesEach; ++i) {
            std::string data = valueData(process, i, pass);
            failures += RegSetValueExA(key, valueName(process, i).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1))
                != ERROR_SUCCESS;
        }
    }
    RegCloseKey(key);
    ::_exit(failures > 99 ? 99 : failures);
}

} // namespace

TEST(Concurrency, ProcessesSettingValuesOfOneKeyAtOnceKeepEveryValueOnce)
{
    TestFolder folder;
    ScopedEnv root("PELLOMARCH_ROOT", (folder / "machine").string());
    machine::MachineRoot::reset();
    ASSERT_TRUE(machine::MachineRoot::current()) << machine::MachineRoot::error();

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            writeValues(p, start[0]);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]); // all of them go at once
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "a writer died";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "calls that failed in one writer";
    }

    // The file as the next reader finds it.
    auto file = machine::RegistryFile::parse(readFile(folder / "machine/system.reg"));
    ASSERT_TRUE(file);
    std::map<std::string, std::pair<int, std::string>> seen; // name -> times listed, data
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    for (DWORD index = 0;; ++index) {
        char name[256], data[512];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        LONG result = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        auto& entry = seen[name];
        ++entry.first;
        entry.second = data;
    }
    RegCloseKey(key);
    EXPECT_EQ(file->values(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run").size(), std::size_t(Processes * ValuesEach));
    ASSERT_EQ(seen.size(), std::size_t(Processes * ValuesEach));
    for (int p = 0; p < Processes; ++p) {
        for (int i = 0; i < ValuesEach; ++i) {
            auto it = seen.find(valueName(p, i));
            ASSERT_NE(it, seen.end()) << valueName(p, i) << " is lost";
            EXPECT_EQ(it->second.first, 1) << valueName(p, i);
            EXPECT_EQ(it->second.second, valueData(p, i, 1)) << valueName(p, i);
        }
    }
}
