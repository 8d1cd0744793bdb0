// What the window's Add and Remove change in an offline Windows installation, read back by hive
// tools no one here wrote: hivexregedit and chntpw's reged export the SOFTWARE hive before and
// after, and the two exports differ in exactly the values the commands added and removed. Add in
// Startup puts its link in the machine-wide StartUp folder, through the Win95 Start Menu.

#include "EventPump.h"
#include "HiveFixture.h"
#include "ModalHand.h"
#include "Shell.h"
#include "testframe.h"
#include "testframe_support.h"

#include "list/PList.h"
#include "machine/root/MachineRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An export as its entries: "[key]" followed by each value line (continuations joined), so that
// two exports compare as sets whatever order a tool writes the values in.
std::vector<std::string> entriesOf(const std::string& exported)
{
    std::vector<std::string> entries;
    std::istringstream in(exported);
    std::string line, key, pending;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!pending.empty()) {
            line.erase(0, line.find_first_not_of(' '));
            line = pending + line;
            pending.clear();
        }
        if (!line.empty() && line.back() == '\\' && line.find('=') != std::string::npos && line.find("\"=\"") == std::string::npos) {
            line.pop_back();
            pending = line;
            continue;
        }
        if (line.starts_with("["))
            key = line;
        else if (!line.empty() && !line.starts_with("Windows Registry Editor"))
            entries.push_back(key + " " + line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> without(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += (i ? "," : "") + std::string(digits);
    }
    return out;
}

struct Exports {
    std::string hivex, reged;
};

Exports exportHive(const fs::path& hive, const fs::path& scratch)
{
    Exports out;
    ShellOutput hivex = runShell("hivexregedit --export " + shellQuoted(hive) + " '\\'", StandardError::Discarded);
    EXPECT_EQ(hivex.status, 0);
    out.hivex = hivex.text;
    const fs::path file = scratch / "reged.reg";
    fs::remove(file);
    ShellOutput reged = runShell("reged -x " + shellQuoted(hive) + " 'HKEY_LOCAL_MACHINE\\SOFTWARE' '\\' " + shellQuoted(file));
    EXPECT_TRUE(fs::exists(file)) << reged.text;
    out.reged = bytesOf(file);
    return out;
}

bool Answered(CPList* pList, void (CPList::*command)(), std::vector<Step> steps)
{
    return AnswerAll(std::move(steps), [&] { (pList->*command)(); });
}

class HivePeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!installed("hivexregedit") || !installed("reged"))
            GTEST_SKIP() << "hivexregedit (libwin-hivex-perl, libhivex-bin) or reged (chntpw) is not installed";
        makeWindowsInstallation(m_folder.path() / "win",
                                {textEntry(RunKey, "Notes", "C:\\Notes\\notes.exe"),
                                 HiveEntry{RunKey, "Level", 4, {7, 0, 0, 0}},
                                 textEntry("Microsoft\\Windows\\CurrentVersion\\RunOnce", "Setup", "C:\\setup.exe"),
                                 textEntry("Classes\\txtfile\\shell\\open\\command", "", "notepad.exe %1"),
                                 HiveEntry{"Vendor\\Tool", "Blob", 3, std::vector<std::uint8_t>(100, 0xAB)}});
        fs::create_directories(m_folder.path() / "win/ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp");
        fs::create_directories(m_folder.path() / "win/Tools");
        writeFile(m_folder.path() / "win/Tools/mark.exe", "MZ");
        setenv("PELLOMARCH_ROOT", (m_folder.path() / "win").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_folder.path() / "state").c_str(), 1);
        machine::MachineRoot::reset();
    }
    void TearDown() override
    {
        unsetenv("PELLOMARCH_ROOT");
        unsetenv("XDG_STATE_HOME");
        machine::MachineRoot::reset();
    }
    fs::path software() const { return m_folder.path() / "win/Windows/System32/config/SOFTWARE"; }

    TestFolder m_folder{"hive-peers"};
};

TEST_F(HivePeerTest, ExportsDifferInExactlyWhatAddAndRemoveChanged)
{
    const Exports before = exportHive(software(), m_folder.path());
    TestWindow window;
    CPList* pList = window.List();
    pList->ShowCategory("Registry");
    ASSERT_TRUE(Answered(pList, &CPList::OnAdd, {Type("C:\\Tools\\mark.exe"), Press(QMessageBox::Ok)}));
    ASSERT_EQ(SelectNamed(pList, "Registry", "Notes"), 1u) << "Notes";
    ASSERT_TRUE(Answered(pList, &CPList::OnRemove, {Press(QMessageBox::Yes)}));
    const Exports after = exportHive(software(), m_folder.path());

    const std::string run = "[\\Microsoft\\Windows\\CurrentVersion\\Run] ";
    EXPECT_EQ(without(entriesOf(after.hivex), entriesOf(before.hivex)),
              std::vector<std::string>{run + "\"mark\"=hex(1):" + hexOf(registryText("C:\\Tools\\mark.exe"))});
    EXPECT_EQ(without(entriesOf(before.hivex), entriesOf(after.hivex)),
              std::vector<std::string>{run + "\"Notes\"=hex(1):" + hexOf(registryText("C:\\Notes\\notes.exe"))});

    const std::string regedRun = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run] ";
    EXPECT_EQ(without(entriesOf(after.reged), entriesOf(before.reged)),
              std::vector<std::string>{regedRun + "\"mark\"=\"C:\\\\Tools\\\\mark.exe\""});
    EXPECT_EQ(without(entriesOf(before.reged), entriesOf(after.reged)),
              std::vector<std::string>{regedRun + "\"Notes\"=\"C:\\\\Notes\\\\notes.exe\""});
    EXPECT_GT(entriesOf(after.reged).size(), 4u) << after.reged;
}

// Windows would find a changed dirty hive inconsistent: the window reports the registry as one it
// cannot open for its changes, and the hive stays byte for byte.
TEST_F(HivePeerTest, ADirtyHiveIsErrorOpeningTheRegistry)
{
    markDirty(software());
    const std::string hive = bytesOf(software());
    TestWindow window;
    CPList* pList = window.List();
    {
        ModalHand listing({Press(QMessageBox::Ok)});
        pList->ShowCategory("Registry");
        pumpEvents();
        ASSERT_EQ(listing.seen().size(), 1u);
        EXPECT_EQ(listing.seen()[0].text, "Error opening the registry");
    }
    ModalHand adding({Type("C:\\Tools\\mark.exe"), Press(QMessageBox::Ok)});
    pList->OnAdd();
    pumpEvents();
    ASSERT_EQ(adding.seen().size(), 2u);
    EXPECT_EQ(adding.seen()[1].text, "Error opening the registry");
    EXPECT_EQ(bytesOf(software()), hive);
}

TEST_F(HivePeerTest, StartupLinksGoToTheMachineWideStartUpFolder)
{
    const std::string hive = bytesOf(software());
    TestWindow window;
    CPList* pList = window.List();
    pList->ShowCategory("Startup");
    ASSERT_TRUE(Answered(pList, &CPList::OnAdd, {Type("C:\\Tools\\mark.exe")}));
    const fs::path link = m_folder.path() / "win/ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/mark.Lnk";
    EXPECT_TRUE(fs::exists(link));
    EXPECT_FALSE(fs::exists(m_folder.path() / "win/Windows/Start Menu"));
    if (installed("lnkinfo")) {
        ShellOutput info = runShell("lnkinfo " + shellQuoted(link));
        EXPECT_NE(info.text.find("Local path\t\t\t: C:\\Tools\\mark.exe\n"), std::string::npos) << info.text;
    }
    ASSERT_EQ(SelectNamed(pList, "Startup", "mark.Lnk"), 1u) << "mark.Lnk";
    ASSERT_TRUE(Answered(pList, &CPList::OnRemove, {Press(QMessageBox::Yes)}));
    EXPECT_FALSE(fs::exists(link));
    EXPECT_EQ(bytesOf(software()), hive);
}

} // namespace
