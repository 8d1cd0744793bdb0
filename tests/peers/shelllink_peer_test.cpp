// Links written by our shell link object, read by programs no one here wrote: lnkinfo (liblnk) and
// Wine's shell, which must launch the link's target.

#include "win/ShellLink.h"

#include "machine/root/MachineRoot.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/text/Utf16.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using machine::MachineRoot;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::installed;
using testing_support::runShell;
using testing_support::ShellOutput;
using testing_support::shellQuoted;
using testing_support::WineServerStop;

namespace {

HRESULT createLink(const std::string& linkPath, const std::string& target, const std::string& description,
                   const std::string& arguments = "")
{
    IShellLinkA* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<LPVOID*>(&link));
    if (FAILED(hr))
        return hr;
    link->SetPath(target.c_str());
    link->SetDescription(description.c_str());
    link->SetArguments(arguments.c_str());
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Save(machine::utf8ToUtf16(linkPath).c_str(), TRUE);
        file->Release();
    }
    link->Release();
    return hr;
}

// What lnkinfo shows of the target: the LinkInfo's local path for an ASCII path; else the ID list
// that names it, drive and long names in order.
void expectTarget(const std::string& info, const std::string& target)
{
    if (std::all_of(target.begin(), target.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        EXPECT_NE(info.find("Local path\t\t\t: " + target + "\n"), std::string::npos) << info;
        return;
    }
    std::size_t at = info.find("Volume name\t\t: " + target.substr(0, 3) + "\n");
    ASSERT_NE(at, std::string::npos) << info;
    for (std::size_t start = 3; start < target.size();) {
        std::size_t end = std::min(target.find('\\', start), target.size());
        at = info.find("Long name\t\t: " + target.substr(start, end - start) + "\n", at);
        ASSERT_NE(at, std::string::npos) << target.substr(start, end - start) << "\n" << info;
        start = end + 1;
    }
    EXPECT_EQ(info.find("Long name", at + 1), std::string::npos) << info;
}

class ShellLinkPeerTest : public testing::Test {
protected:
    void SetUp() override { MachineRoot::reset(); }
    void TearDown() override { MachineRoot::reset(); }

    TestFolder m_tmp;
};

TEST_F(ShellLinkPeerTest, LnkinfoReadsTheLocalPathAndTheDescription)
{
    if (!installed("lnkinfo"))
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    ScopedEnv root("PELLOMARCH_ROOT", (m_tmp / "machine").string());
    ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    const fs::path drive = m_tmp / "machine/drive_c";
    const fs::path startup = drive / "WINDOWS/Start Menu/Programs/StartUp";
    testing_support::writeFile(drive / "Tools/Backup.Agent.exe", std::string(4096, 'x'));

    struct Case {
        std::string name;
        std::string target;
        std::string fileSize;
    } cases[] = {
        {"Backup.Agent", "C:\\Tools\\Backup.Agent.exe", "4096 bytes"},
        {"notes", "C:\\Program Files\\Notes\\notes.exe", "0 bytes"},
        {"M\xC3\xA4rk \xE2\x82\xAC", "C:\\Tools\\M\xC3\xA4rk \xE2\x82\xAC.exe", "0 bytes"},
        {"u", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\u.bat", "0 bytes"},
    };
    for (const Case& c : cases) {
        const std::string description = c.name + ".Lnk";
        ASSERT_EQ(createLink("C:\\WINDOWS\\startm~1\\programs\\startup\\" + description, c.target, description), S_OK);
        ShellOutput info = runShell("lnkinfo " + shellQuoted(startup / description));
        EXPECT_EQ(info.status, 0) << info.text;
        expectTarget(info.text, c.target);
        EXPECT_NE(info.text.find("Description\t\t\t: " + description + "\n"), std::string::npos) << info.text;
        EXPECT_NE(info.text.find("File size\t\t\t: " + c.fileSize + "\n"), std::string::npos) << info.text;
    }
}

// lnkinfo 20181227 prints 0 for the show command and the hotkey of any link, Wine's own included,
// so only the icon is read back here; the show command and hotkey ahead of it must not move it.
TEST_F(ShellLinkPeerTest, LnkinfoReadsTheIconLocation)
{
    if (!installed("lnkinfo"))
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    ScopedEnv root("PELLOMARCH_ROOT", (m_tmp / "machine").string());
    ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<LPVOID*>(&link)),
              S_OK);
    link->SetPath("C:\\Tools\\x.exe");
    link->SetShowCmd(7);
    link->SetHotkey((0x02 | 0x04) << 8 | 'B');
    link->SetIconLocation("C:\\WINDOWS\\system32\\shell32.dll", 3);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(file->Save(u"C:\\x.Lnk", FALSE), S_OK);
    file->Release();
    link->Release();

    ShellOutput info = runShell("lnkinfo " + shellQuoted(m_tmp / "machine/drive_c/x.Lnk"));
    EXPECT_EQ(info.status, 0) << info.text;
    EXPECT_NE(info.text.find("Icon index\t\t\t: 3\n"), std::string::npos) << info.text;
    EXPECT_NE(info.text.find("Icon location\t\t\t: C:\\WINDOWS\\system32\\shell32.dll\n"), std::string::npos) << info.text;
    EXPECT_NE(info.text.find("Local path\t\t\t: C:\\Tools\\x.exe\n"), std::string::npos) << info.text;
}

// A prefix made by wineboot, with our links in it; `wine start /wait` on a link runs its target.
TEST_F(ShellLinkPeerTest, WineStartRunsTheTargetOfOurLink)
{
    if (!installed("wine") || !installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    const fs::path prefix = m_tmp / "prefix";
    ScopedEnv winePrefix("WINEPREFIX", prefix.string());
    ScopedEnv overrides("WINEDLLOVERRIDES", "mscoree,mshtml=");
    ScopedEnv debug("WINEDEBUG", "-all");
    ScopedEnv root("PELLOMARCH_ROOT", prefix.string());
    WineServerStop stop(prefix);

    ShellOutput boot = runShell("timeout 180 wineboot -i");
    ASSERT_TRUE(fs::is_directory(prefix / "drive_c/windows")) << boot.text;
    ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();

    // Two targets, one with blanks in its folder and name, as the Add command may be given.
    struct Case {
        fs::path script;
        std::string target;
        std::string link;
        std::string marker;
        std::string arguments;
    } cases[] = {
        {"Tools/mark.cmd", "C:\\Tools\\mark.cmd", "C:\\Tools\\mark.Lnk", "C:\\Tools\\marker-1.txt", ""},
        {"Program Files/Mark Tool/mark it.cmd", "C:\\Program Files\\Mark Tool\\mark it.cmd",
         "C:\\Program Files\\mark it.Lnk", "C:\\Tools\\marker-2.txt", ""},
        // Outside ASCII, and so outside the code page Wine reads a LinkInfo's path in.
        {"d\xC3\xA9/t.bat", "C:\\d\xC3\xA9\\t.bat", "C:\\Tools\\t.Lnk", "C:\\Tools\\marker-3.txt", ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC/u.bat", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\u.bat", "C:\\Tools\\u.Lnk",
         "C:\\Tools\\marker-4.txt", ""},
        // Typed as a user would: quoted and without its extension; the link passes its arguments.
        {"Tools/argued.cmd", "\"C:\\Tools\\argued\"", "C:\\Tools\\argued.Lnk", "C:\\Tools\\marker-5.txt", "hello"},
    };
    for (const Case& c : cases) {
        testing_support::writeFile(prefix / "drive_c" / c.script, "@echo ran %1> " + c.marker + "\r\n");
        ASSERT_EQ(createLink(c.link, c.target, "mark.Lnk", c.arguments), S_OK) << c.link;
    }
    runShell("timeout 60 wineserver -w");

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ShellOutput start = runShell("timeout 120 wine start /wait '" + c.link + "' && timeout 60 wineserver -w");
        EXPECT_EQ(start.status, 0) << start.text;
        const fs::path marker = prefix / "drive_c/Tools" / ("marker-" + std::to_string(i + 1) + ".txt");
        ASSERT_TRUE(fs::exists(marker)) << c.link << "\n" << start.text;
        const std::string expected = c.arguments.empty() ? "ran" : "ran " + c.arguments;
        EXPECT_EQ(testing_support::readFile(marker).substr(0, expected.size()), expected);
    }
}

} // namespace
