// Registration rows under HKEY_CLASSES_ROOT: order, the rows written only where no value stands,
// the first failing write ending the rest, their removal whole, and nothing of it in a machine that
// is not the program's own.

#include "afx/ole/AfxOle.h"
#include "machine/root/MachineRoot.h"
#include "TestFolder.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

const CLSID kClsid = {0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
const char kClsidText[] = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = std::filesystem::temp_directory_path() / ("pellomarch-registration-" + name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_root);
        setenv("PELLOMARCH_ROOT", m_root.c_str(), 1);
        machine::MachineRoot::reset();
    }

    void TearDown() override { std::filesystem::remove_all(m_root); }

    static std::optional<std::string> Default(const std::string& key)
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return std::nullopt;
        char data[512] = {};
        DWORD size = sizeof data;
        LONG result = RegQueryValueExA(hKey, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size);
        RegCloseKey(hKey);
        return result == ERROR_SUCCESS ? std::optional<std::string>(data) : std::nullopt;
    }

    static void SetDefault(const std::string& key, const std::string& value)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }

    static std::string Clsid(const std::string& sub = {}) { return std::string("CLSID\\") + kClsidText + sub; }

    std::filesystem::path m_root;
};

TEST_F(Registration, ClassIdentifierInBracedUpperCaseForm)
{
    EXPECT_STREQ(AfxStringFromCLSID(kClsid), kClsidText);
}

TEST_F(Registration, WritesEveryRowWithTheProgramPathAndIconIndex)
{
    ASSERT_TRUE(AfxOleRegisterServerClass(kClsid, "Test.Class", "Test", "Test Class", OAT_DISPATCH_OBJECT, nullptr,
                                          nullptr, 1));
    char module[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, module, MAX_PATH), 0u);
    char shortPath[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameA(module, shortPath, MAX_PATH);
    const std::string path = shortLength > 0 && shortLength < MAX_PATH ? shortPath : module;

    EXPECT_EQ(Default("Test.Class"), "Test Class");
    EXPECT_EQ(Default(Clsid()), "Test Class");
    EXPECT_EQ(Default("Test.Class\\CLSID"), kClsidText);
    EXPECT_EQ(Default(Clsid("\\ProgID")), "Test.Class");
    EXPECT_EQ(Default(Clsid("\\InprocHandler32")), "ole32.dll");
    EXPECT_EQ(Default(Clsid("\\LocalServer32")), path);
    EXPECT_EQ(Default(Clsid("\\DefaultIcon")), path + ",1");
}

TEST_F(Registration, NamesAlreadyThereStayAndTheRestIsRewritten)
{
    SetDefault("Test.Class", "Their Name");
    SetDefault(Clsid(), "");
    SetDefault(Clsid("\\ProgID"), "Other.Class");
    ASSERT_TRUE(AfxOleRegisterServerClass(kClsid, "Test.Class", "Test", "Test Class"));
    EXPECT_EQ(Default("Test.Class"), "Their Name");
    EXPECT_EQ(Default(Clsid()), "Test Class"); // an empty value is no value
    EXPECT_EQ(Default(Clsid("\\ProgID")), "Test.Class");
}

TEST_F(Registration, FirstFailingWriteEndsTheRows)
{
    const std::string tooLong(300, 'x');
    const std::string failing = "%2\\" + tooLong + std::string(1, '\0') + "never";
    LPCTSTR const extra[] = {"%2\\Before\0first", failing.c_str(), "%2\\After\0never", nullptr};
    EXPECT_FALSE(AfxOleRegisterServerClass(kClsid, "Test.Class", "Test", "Test Class", OAT_DISPATCH_OBJECT, nullptr, extra));
    EXPECT_EQ(Default("Test.Class\\Before"), "first");
    EXPECT_EQ(Default("Test.Class\\After"), std::nullopt);
    EXPECT_EQ(Default(Clsid("\\DefaultIcon")).has_value(), true);
}

TEST_F(Registration, ProgIdWithABlankIsRefused)
{
    EXPECT_FALSE(AfxOleRegisterServerClass(kClsid, "Test Class", "Test", "Test Class"));
    EXPECT_EQ(Default(Clsid()), std::nullopt);
}

// Every key the rows made goes, those of the extra rows below the two keys included, and nothing
// beside them.
TEST_F(Registration, UnregisterRemovesTheRows)
{
    SetDefault("Other.Class", "Somebody's");
    SetDefault("CLSID\\{00000000-0000-0000-0000-000000000001}", "Somebody's class");
    LPCTSTR const extra[] = {"%2\\Shell\\Open\\Command\0%4", "CLSID\\%1\\Implemented Categories\\{40FC6ED5}\0", nullptr};
    ASSERT_TRUE(AfxOleRegisterServerClass(kClsid, "Test.Class", "Test", "Test Class", OAT_DISPATCH_OBJECT, nullptr, extra));
    ASSERT_TRUE(Default("Test.Class\\Shell\\Open\\Command").has_value());
    EXPECT_TRUE(AfxOleUnregisterServerClass(kClsid, "Test.Class"));
    for (const std::string& key : {std::string("Test.Class"), Clsid(), Clsid("\\Implemented Categories")}) {
        SCOPED_TRACE(key);
        HKEY hKey = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(Default("Other.Class"), "Somebody's");
    EXPECT_EQ(Default("CLSID\\{00000000-0000-0000-0000-000000000001}"), "Somebody's class");
    // Gone already: nothing to do, and no failure.
    EXPECT_TRUE(AfxOleUnregisterServerClass(kClsid, "Test.Class"));
}

// A Wine prefix or a Windows that the user named is theirs: registering and unregistering report
// success and leave every file as it was, with no lock made beside the registry.
TEST_F(Registration, NothingIsWrittenToAMachineNotTheProgramsOwn)
{
    testing_support::writeFile(m_root / "system.reg",
                               "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                               "[Software\\\\Classes\\\\Test.Class] 1700000000\n@=\"Theirs\"\n");
    std::filesystem::create_directories(m_root / "drive_c/windows");
    machine::MachineRoot::reset();
    const auto before = testing_support::folderContents(m_root);
    EXPECT_TRUE(AfxOleRegisterServerClass(kClsid, "Test.Class", "Test", "Test Class"));
    EXPECT_EQ(Default(Clsid()), std::nullopt);
    EXPECT_TRUE(AfxOleUnregisterServerClass(kClsid, "Test.Class"));
    EXPECT_EQ(Default("Test.Class"), "Theirs");
    EXPECT_EQ(testing_support::folderContents(m_root), before);
}

} // namespace
