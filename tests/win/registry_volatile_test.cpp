// Keys created volatile: kept in this process's memory only, seen through every registry function,
// never written to the file, and the only kind of key allowed below one.

#include "win/Registry.h"

#include "machine/registry/RegistryStore.h"
#include "registry_machine.h"
#include "registry_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using testing_support::Names;
using testing_support::namesOf;

namespace {

const char AppKey[] = "Software\\Vendor\\App";
const char SessionKey[] = "Software\\Vendor\\App\\Session";

const std::string Initial = testing_support::MachineHeader
                            + "[Software\\\\Vendor\\\\App] 1700000000\n#time=1da000000000000\n"
                            "\"Path\"=\"C:\\\\app.exe\"\n\n"
                            "[Software\\\\Vendor\\\\App\\\\Plugins] 1700000000\n#time=1da000000000000\n\n"
                            "[Software\\\\Vendor\\\\Solo] 1700000000\n#time=1da000000000000\n";

class RegistryVolatile : public testing_support::RegistryMachine {
protected:
    RegistryVolatile() : RegistryMachine(Initial) {}

    // Creates below `parent` with `options`; the handle is closed unless the caller takes it.
    static LONG create(HKEY parent, const char* path, DWORD options, DWORD* disposition = nullptr, HKEY* out = nullptr)
    {
        HKEY key = nullptr;
        DWORD made = 0;
        LONG result = RegCreateKeyExA(parent, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, &made);
        if (disposition)
            *disposition = made;
        if (out)
            *out = key;
        else if (result == ERROR_SUCCESS)
            RegCloseKey(key);
        return result;
    }
    static LONG create(const char* path, DWORD options, DWORD* disposition = nullptr, HKEY* out = nullptr)
    {
        return create(HKEY_LOCAL_MACHINE, path, options, disposition, out);
    }
    static HKEY open(const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << path;
        return key;
    }
    static void setText(HKEY key, const char* name, const char* text)
    {
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
    }
    static std::vector<std::string> subkeys(const char* path)
    {
        HKEY key = open(path);
        std::vector<std::string> names = namesOf(key, Names::Subkeys);
        RegCloseKey(key);
        return names;
    }
    static std::vector<std::string> values(HKEY key) { return namesOf(key, Names::Values); }
    // What a process of its own gets for opening `path`.
    static std::string probe(const char* path)
    {
        std::string command = std::string(PELLOMARCH_REGISTRY_PROBE) + " '" + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return "no probe";
        char line[32] = {};
        std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
        ::pclose(pipe);
        return out;
    }
};

} // namespace

TEST_F(RegistryVolatile, EveryFunctionSeesTheKeyAndTheFileNeverHoldsIt)
{
    HKEY session = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(create(SessionKey, REG_OPTION_VOLATILE, &disposition, &session), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    setText(session, "Token", "abc");
    const DWORD seven = 7;
    ASSERT_EQ(RegSetValueExA(session, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven), ERROR_SUCCESS);
    EXPECT_EQ(file(), Initial);

    HKEY again = open("software\\VENDOR\\app\\session");
    EXPECT_EQ(values(again), (std::vector<std::string>{ "Token", "Count" }));
    DWORD type = 0, data = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(again, "count", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, 7u);
    DWORD count = 0, longest = 0;
    ASSERT_EQ(RegQueryInfoKeyA(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(longest, 5u);
    EXPECT_EQ(subkeys(AppKey), (std::vector<std::string>{ "Plugins", "Session" }));
    HKEY app = open(AppKey);
    DWORD subkeyCount = 0;
    ASSERT_EQ(RegQueryInfoKeyA(app, nullptr, nullptr, nullptr, &subkeyCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeyCount, 2u);

    EXPECT_EQ(RegDeleteValueA(again, "Token"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(session, "Token"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(values(session), (std::vector<std::string>{ "Count" }));
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);

    // A change of the file rewrites it, still without the key, which stays.
    setText(app, "Mode", "fast");
    const std::string written = file();
    EXPECT_NE(written.find("\"Mode\"=\"fast\""), std::string::npos);
    for (const char* absent : { "Session", "Token", "Count" })
        EXPECT_EQ(written.find(absent), std::string::npos) << absent;
    EXPECT_EQ(values(session), (std::vector<std::string>{ "Count" }));

    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, SessionKey), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionKey, 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueExA(session, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven), ERROR_KEY_DELETED);
    EXPECT_EQ(subkeys(AppKey), (std::vector<std::string>{ "Plugins" }));
    EXPECT_EQ(file(), written);
    RegCloseKey(session);
    RegCloseKey(app);
}

TEST_F(RegistryVolatile, TheOptionCountsOnlyForAKeyThatIsMadeAndBelowAVolatileKeyAllAreVolatile)
{
    ASSERT_EQ(create(SessionKey, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    struct Case {
        const char* path;
        DWORD options;
        LONG result;
        DWORD disposition;
        bool inMemory; // what the key is after the call
    };
    const Case cases[] = {
        { "Software\\Vendor\\App\\Session\\Child", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE, 0, false },
        { "Software\\Vendor\\App\\Session\\Deep\\Deeper", REG_OPTION_NON_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE, 0, false },
        { "Software\\Vendor\\App\\Session\\Child", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_CREATED_NEW_KEY, true },
        { "Software\\Vendor\\App\\Session", REG_OPTION_NON_VOLATILE, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY, true },
        { "Software\\Vendor\\App", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY, false },
        { "Software\\Vendor\\New\\A\\B", REG_OPTION_VOLATILE, ERROR_SUCCESS, REG_CREATED_NEW_KEY, true },
        { "Software\\Vendor\\New", REG_OPTION_NON_VOLATILE, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(create(c.path, c.options, &disposition, &key), c.result);
        if (c.result != ERROR_SUCCESS)
            continue;
        EXPECT_EQ(disposition, c.disposition);
        // A key of the file takes a lasting subkey; a volatile one refuses it.
        EXPECT_EQ(create(key, "Lasting", REG_OPTION_NON_VOLATILE), c.inMemory ? ERROR_CHILD_MUST_BE_VOLATILE : ERROR_SUCCESS);
        RegCloseKey(key);
    }
    const std::string written = file();
    EXPECT_NE(written.find("[Software\\\\Vendor\\\\App\\\\Lasting]"), std::string::npos);
    for (const char* absent : { "Session", "Child", "Deep", "New" })
        EXPECT_EQ(written.find(absent), std::string::npos) << absent;
    EXPECT_EQ(subkeys("Software\\Vendor\\New"), (std::vector<std::string>{ "A" }));
}

TEST_F(RegistryVolatile, AnotherProcessNeverSeesTheKey)
{
    ASSERT_EQ(create(SessionKey, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(create("Software\\Vendor\\Kept", REG_OPTION_NON_VOLATILE), ERROR_SUCCESS);
    EXPECT_EQ(probe(AppKey), "0\n");
    EXPECT_EQ(probe("Software\\Vendor\\Kept"), "0\n");
    EXPECT_EQ(probe(SessionKey), "2\n");
}

TEST_F(RegistryVolatile, TheKeyOutlivesTheFileBeingReadAgain)
{
    HKEY session = nullptr;
    ASSERT_EQ(create(SessionKey, REG_OPTION_VOLATILE, nullptr, &session), ERROR_SUCCESS);
    setText(session, "Token", "abc");
    // Another writer's change, so that the next open reads the file again.
    machine::RegistryStore theirs(m_folder / "system.reg");
    ASSERT_EQ(theirs.update([](machine::RegistryFile& f) {
        return f.setValue(u"Software\\Vendor\\App", { u"Theirs", 4, { 1, 0, 0, 0 } }, machine::RegistryTime::now());
    }),
              machine::RegistryStore::Status::Ok);
    HKEY app = open(AppKey);
    EXPECT_EQ(values(app), (std::vector<std::string>{ "Path", "Theirs" }));
    EXPECT_EQ(subkeys(AppKey), (std::vector<std::string>{ "Plugins", "Session" }));
    HKEY again = open(SessionKey);
    EXPECT_EQ(values(again), (std::vector<std::string>{ "Token" }));
    RegCloseKey(again);
    RegCloseKey(app);
    RegCloseKey(session);
}

TEST_F(RegistryVolatile, AKeyWithVolatileSubkeysIsDeletedOnlyAfterThem)
{
    ASSERT_EQ(create("Software\\Vendor\\Solo\\Tmp\\Inner", REG_OPTION_VOLATILE), ERROR_SUCCESS);
    EXPECT_EQ(file(), Initial);
    const std::pair<const char*, LONG> steps[] = {
        { "Software\\Vendor\\Solo", ERROR_ACCESS_DENIED },
        { "Software\\Vendor\\Solo\\Tmp", ERROR_ACCESS_DENIED },
        { "Software\\Vendor\\Solo\\Tmp\\Inner", ERROR_SUCCESS },
        { "Software\\Vendor\\Solo\\Tmp\\Inner", ERROR_FILE_NOT_FOUND },
        { "Software\\Vendor\\Solo\\Tmp", ERROR_SUCCESS },
        { "Software\\Vendor\\Solo", ERROR_SUCCESS },
    };
    for (const auto& [path, result] : steps)
        EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, path), result) << path;
    EXPECT_EQ(file().find("Solo"), std::string::npos);
}
