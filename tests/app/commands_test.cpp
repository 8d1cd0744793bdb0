// The Add and Remove commands of the program list, driven through the real panes: the file dialog
// and the boxes are answered through their widgets, and what the commands did is read back from
// the machine's registry file and startup folder.

#include "EventPump.h"
#include "ModalHand.h"
#include "testframe.h"
#include "testframe_support.h"

#include "list/PList.h"
#include "machine/files/HostFile.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryStore.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/RegistryData.h"
#include "machine/links/ShellLinkFile.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The name whose replacement fails, as a full disk or a failing device makes it fail; none when empty.
std::string g_failedReplacement;

} // namespace

extern "C" {
int __real_rename(const char* from, const char* to);

int __wrap_rename(const char* from, const char* to)
{
    if (!g_failedReplacement.empty() && fs::path(to).filename() == g_failedReplacement) {
        errno = EIO;
        return -1;
    }
    return __real_rename(from, to);
}
}

namespace {

// Makes every replacement of a file of that name fail while it lives.
class FailedReplacement {
public:
    explicit FailedReplacement(std::string name) { g_failedReplacement = std::move(name); }
    ~FailedReplacement() { g_failedReplacement.clear(); }
    FailedReplacement(const FailedReplacement&) = delete;
    FailedReplacement& operator=(const FailedReplacement&) = delete;
};

const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const QString kQuestion = "You are about to remove these programs permenantly. Do you wish to continue?";

struct RunValue {
    DWORD type = 0;
    std::string data; // as stored, terminator included
};

std::optional<RunValue> ReadRunValue(const char* name)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    RunValue value;
    DWORD size = 0;
    std::optional<RunValue> out;
    if (RegQueryValueExA(hKey, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExA(hKey, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()), &size)
            == ERROR_SUCCESS)
            out = value;
    }
    RegCloseKey(hKey);
    return out;
}

void SetRunText(const char* name, const std::string& text)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

void DeleteRunValue(const char* name)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(hKey, name), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

std::vector<std::string> Names(CPList* pList)
{
    CListCtrl& list = pList->GetListCtrl();
    std::vector<std::string> names;
    for (int i = 0; i < list.GetItemCount(); ++i)
        names.push_back(list.GetItemText(i, 0).str());
    return names;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<machine::ShellLinkData> ReadLink(const fs::path& file)
{
    std::optional<std::string> bytes = machine::readHostFile(file, 1 << 20);
    if (!bytes)
        return std::nullopt;
    return machine::decodeShellLink(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// Sets or clears the file's immutable flag, which refuses its deletion even to root; false where
// the file system or the user's rights do not allow it.
bool SetImmutable(const fs::path& file, bool on)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<TestWindow>();
        // The list has the focus, so that the tree never picks a category of its own meanwhile.
        List()->SetFocus();
        pumpEvents();
    }
    void TearDown() override
    {
        m_window.reset();
        pumpEvents();
    }

    CPList* List() const { return m_window->List(); }
    fs::path Drive() const { return m_root.folder() / "drive_c"; }
    fs::path Startup() const { return m_root.startupFolder(); }

    // A program file on drive C, at a Windows path below "C:\".
    void MakeProgram(const std::string& relative)
    {
        fs::path file = Drive() / relative;
        fs::create_directories(file.parent_path());
        writeFile(file, "MZ");
    }

    // Runs a command with its modal windows answered by the steps; returns what they showed.
    std::vector<Seen> Run(void (CPList::*command)(), std::vector<Step> steps)
    {
        ModalHand hand(std::move(steps));
        (List()->*command)();
        pumpEvents();
        EXPECT_TRUE(hand.allUsed()) << "the command opened fewer windows than expected";
        return hand.seen();
    }

    void Select(const std::vector<int>& rows)
    {
        for (int row : rows)
            List()->GetListCtrl().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    // Ctrl+clicks the rows through the list's widget, in the order given.
    void ClickRows(const std::vector<int>& rows)
    {
        auto* view = qobject_cast<QTreeView*>(List()->GetWidget());
        ASSERT_NE(view, nullptr);
        for (int row : rows) {
            QRect rect = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
        }
    }

    TempRoot m_root;
    std::unique_ptr<TestWindow> m_window;
};

void ExpectFileDialog(const Seen& seen, const char* title, const fs::path& folder)
{
    EXPECT_EQ(seen.kind, Seen::FileDialog);
    EXPECT_EQ(seen.title, title);
    EXPECT_EQ(fs::canonical(seen.folder.toStdString()), fs::canonical(folder));
}

// The program's own boxes: captioned with the title, no icon, the buttons asked for.
void ExpectBox(const Seen& seen, const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    EXPECT_EQ(seen.kind, Seen::Box);
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.title, "Pellomarch");
    EXPECT_EQ(seen.buttons, buttons);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

// --- Add -------------------------------------------------------------------------------------------

TEST_F(CommandsTest, AddToRegistryStoresThePathUnderTheFileTitle)
{
    MakeProgram("Tools/Backup.Agent.exe");
    List()->ShowCategory("Registry");
    std::vector<std::string> rowsWhileBoxShown;
    auto seen = Run(&CPList::OnAdd, {Type("C:\\Tools\\Backup.Agent.exe"),
                                     Press(QMessageBox::Ok, [&] { rowsWhileBoxShown = Names(List()); })});

    ASSERT_EQ(seen.size(), 2u);
    ExpectFileDialog(seen[0], "Add Program to Registry", Drive());
    ExpectBox(seen[1], "Program was successfully added.");
    auto value = ReadRunValue("Backup.Agent");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, REG_SZ);
    EXPECT_EQ(value->data, std::string("C:\\Tools\\Backup.Agent.exe", 26));
    // Refilled only once the box was closed.
    EXPECT_TRUE(rowsWhileBoxShown.empty());
    EXPECT_EQ(Names(List()), std::vector<std::string>{"Backup.Agent"});
    EXPECT_EQ(List()->GetListCtrl().GetItemText(0, 1).str(), "C:\\Tools\\Backup.Agent.exe");
    EXPECT_EQ(List()->m_category.str(), "Registry");
}

TEST_F(CommandsTest, AddToRegistryNamesTheValueAfterTheFileName)
{
    struct Case {
        const char* file;    // below C:\ .
        const char* typed;
        const char* name;
    };
    const Case cases[] = {
        {"Program Files/Notes/notes.exe", "C:\\Program Files\\Notes\\notes.exe", "notes"},
        {"Tools/tool", "C:\\Tools\\tool", "tool"},
        {"Tool.d/daemon", "C:\\Tool.d\\daemon", "daemon"},
        {"Tools/.profile", "C:\\Tools\\.profile", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MakeProgram(c.file);
        List()->ShowCategory("Registry");
        auto seen = Run(&CPList::OnAdd, {Type(c.typed), Press(QMessageBox::Ok)});
        ASSERT_EQ(seen.size(), 2u);
        ExpectBox(seen[1], "Program was successfully added.");
        auto value = ReadRunValue(c.name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, REG_SZ);
        // As chosen: no quotation marks, the terminator stored.
        EXPECT_EQ(value->data, std::string(c.typed) + '\0');
        auto names = Names(List());
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
    }
}

TEST_F(CommandsTest, AddToRegistryReplacesAValueOfTheSameName)
{
    MakeProgram("Program Files/Notes/notes.exe");
    SetRunText("notes", "C:\\old\\notes.exe");
    SetRunText("Other", "C:\\other.exe");
    List()->ShowCategory("Registry");
    auto seen = Run(&CPList::OnAdd, {Type("C:\\Program Files\\Notes\\notes.exe"), Press(QMessageBox::Ok)});

    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], "Program was successfully added.");
    EXPECT_EQ(ReadRunValue("notes")->data, std::string("C:\\Program Files\\Notes\\notes.exe") + '\0');
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"notes", "Other"}));
}

TEST_F(CommandsTest, AddToRegistryFailuresLeaveTheListAsItWas)
{
    MakeProgram("Tools/Backup.Agent.exe");
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> repair;
        QString message;
    };
    const fs::path reg = m_root.systemReg();
    const fs::path lock = fs::path(reg.string() + ".pellomarch-lock");
    const Case cases[] = {
        // A file nobody may write cannot be opened for all access.
        {"read-only registry",
         [&] { fs::permissions(reg, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); },
         [&] { fs::permissions(reg, fs::perms::owner_read | fs::perms::owner_write); }, "Error opening the registry"},
        // Opened, but the writer's lock cannot be had, so the change cannot be made.
        {"no writer's lock", [&] { fs::remove(lock); fs::create_directory(lock); }, [&] { fs::remove(lock); },
         "Error saving data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List()->ShowCategory("Registry");
        SetRunText("Later", "C:\\later.exe"); // a refill would list it
        c.breakIt();
        auto seen = Run(&CPList::OnAdd, {Type("C:\\Tools\\Backup.Agent.exe"), Press(QMessageBox::Ok)});
        c.repair();
        ASSERT_EQ(seen.size(), 2u);
        ExpectBox(seen[1], c.message);
        EXPECT_FALSE(ReadRunValue("Backup.Agent"));
        EXPECT_TRUE(Names(List()).empty());
        DeleteRunValue("Later");
    }
}

TEST_F(CommandsTest, AddToStartupCreatesALinkNamedAfterTheFileTitle)
{
    MakeProgram("Tools/Backup.Agent.exe");
    List()->ShowCategory("Startup");
    auto seen = Run(&CPList::OnAdd, {Type("C:\\Tools\\Backup.Agent.exe")});

    ASSERT_EQ(seen.size(), 1u); // no message
    ExpectFileDialog(seen[0], "Add Program to Startup", Drive());
    EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{"Backup.Agent.Lnk"});
    auto link = ReadLink(Startup() / "Backup.Agent.Lnk");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\Tools\\Backup.Agent.exe");
    EXPECT_EQ(link->description, "Backup.Agent.Lnk");
    EXPECT_TRUE(link->arguments.empty());
    EXPECT_TRUE(link->workingDirectory.empty());
    EXPECT_EQ(Names(List()), std::vector<std::string>{"Backup.Agent.Lnk"});
    EXPECT_EQ(List()->m_category.str(), "Startup");
}

TEST_F(CommandsTest, AddToStartupWithAnEmptyTitleDoesNothing)
{
    MakeProgram("Tools/.profile");
    List()->ShowCategory("Startup");
    writeFile(Startup() / "later.Lnk"); // a refill would list it
    auto seen = Run(&CPList::OnAdd, {Type("C:\\Tools\\.profile")});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{"later.Lnk"});
    EXPECT_TRUE(Names(List()).empty());
}

TEST_F(CommandsTest, AddToStartupWritesNoLinkLongerThan255Characters)
{
    // The longest title whose link path, folder and ".Lnk" included, is 255 characters.
    const std::size_t longest = 255 - std::strlen(List()->m_startupDir) - 4;
    struct Case {
        std::size_t titleLength;
        bool written;
    };
    // The last one is too long even for the conversion's 260 characters.
    const Case cases[] = {{longest, true}, {longest + 1, false}, {240, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleLength);
        const std::string title(c.titleLength, 'a');
        MakeProgram(title + ".exe");
        List()->ShowCategory("Startup");
        writeFile(Startup() / "later.Lnk");
        auto seen = Run(&CPList::OnAdd, {Type(QString::fromStdString("C:\\" + title + ".exe"))});

        ASSERT_EQ(seen.size(), 1u); // no message either way
        EXPECT_EQ(fs::exists(Startup() / (title + ".Lnk")), c.written);
        // Refilled whether or not the link was made.
        auto names = Names(List());
        EXPECT_NE(std::find(names.begin(), names.end(), "later.Lnk"), names.end());
        EXPECT_EQ(names.size(), c.written ? 2u : 1u);
        for (const auto& entry : fs::directory_iterator(Startup()))
            fs::remove(entry.path());
    }
}

TEST_F(CommandsTest, AddToStartupWithoutTheFolderRefillsTheList)
{
    MakeProgram("Tools/Backup.Agent.exe");
    writeFile(Startup() / "old.Lnk");
    List()->ShowCategory("Startup");
    ASSERT_EQ(Names(List()), std::vector<std::string>{"old.Lnk"});
    fs::remove_all(Startup());
    auto seen = Run(&CPList::OnAdd, {Type("C:\\Tools\\Backup.Agent.exe")});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(fs::exists(Startup()));
    EXPECT_TRUE(Names(List()).empty());
}

// The list leaves the folder path empty when the Windows directory cannot be had; a link or a
// deletion must then not happen relative to the current directory.
TEST_F(CommandsTest, WithoutAStartupFolderPathNothingIsMadeOrDeletedElsewhere)
{
    MakeProgram("Tools/Backup.Agent.exe");
    TestFolder cwd("commands-cwd");
    writeFile(cwd.path() / "victim.Lnk");
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    List()->m_startupDir[0] = '\0';

    List()->ShowCategory("Startup");
    auto added = Run(&CPList::OnAdd, {Type("C:\\Tools\\Backup.Agent.exe")});
    List()->AddEntry(0, "victim.Lnk", "victim.Lnk"); // a row as if it had been listed
    Select({0});
    auto removed = Run(&CPList::OnRemove, {});
    fs::current_path(before);

    EXPECT_EQ(added.size(), 1u);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(FolderNames(cwd.path()), std::vector<std::string>{"victim.Lnk"});
    EXPECT_TRUE(FolderNames(Startup()).empty());
}

// Whatever the user types, the link lands in the startup folder: the title holds no separator.
TEST_F(CommandsTest, AddToStartupNeverWritesOutsideTheFolder)
{
    writeFile(m_root.folder() / "x.exe", "MZ");      // what "..\x.exe" typed in C:\ names
    writeFile(Drive() / "..\\y.exe", "MZ");           // a host name holding a backslash
    struct Case {
        const char* typed;
        const char* linkHostName;
    };
    const Case cases[] = {{"..\\x.exe", "x.Lnk"}, {"..\\y.exe", "..\\y.Lnk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        List()->ShowCategory("Startup");
        auto seen = Run(&CPList::OnAdd, {Type(c.typed)});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{c.linkHostName});
        ASSERT_EQ(List()->GetListCtrl().GetItemCount(), 1);

        // And Remove deletes that file, not one the name would reach as a Windows path.
        Select({0});
        seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes)});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(FolderNames(Startup()).empty());
    }
    // Nothing was made or removed anywhere else.
    EXPECT_TRUE(fs::exists(m_root.folder() / "x.exe"));
    EXPECT_TRUE(fs::exists(Drive() / "..\\y.exe"));
    for (const auto& entry : fs::recursive_directory_iterator(m_root.folder().parent_path()))
        EXPECT_NE(entry.path().extension(), ".Lnk") << entry.path();
}

// "Tools", Enter, Enter: the folder opens and the second Enter adds nothing; a file named then
// is added from that folder.
TEST_F(CommandsTest, AFolderTypedInAddsDialogOpensItAndASecondEnterAddsNothing)
{
    MakeProgram("Tools/Backup.Agent.exe");
    for (const char* category : {"Registry", "Startup"}) {
        SCOPED_TRACE(category);
        List()->ShowCategory(category);
        bool openAfterSecondEnter = false;
        std::vector<Step> steps{Act([&](QWidget* modal) {
            QFileDialog* dialog = TypeName(modal, "Tools");
            ASSERT_NE(dialog, nullptr);
            QTest::keyClick(NameBoxOf(dialog), Qt::Key_Return);
            openAfterSecondEnter = dialog->isVisible();
            TypeName(dialog, "Backup.Agent.exe");
        })};
        if (std::string(category) == "Registry")
            steps.push_back(Press(QMessageBox::Ok));
        auto seen = Run(&CPList::OnAdd, std::move(steps));

        EXPECT_TRUE(openAfterSecondEnter);
        EXPECT_EQ(seen.size(), std::string(category) == "Registry" ? 2u : 1u);
        EXPECT_FALSE(ReadRunValue("Tools"));
        EXPECT_EQ(Names(List()), std::vector<std::string>{std::string(category) == "Registry" ? "Backup.Agent"
                                                                                             : "Backup.Agent.Lnk"});
    }
    auto value = ReadRunValue("Backup.Agent");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, std::string("C:\\Tools\\Backup.Agent.exe", 26));
    EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{"Backup.Agent.Lnk"});
}

TEST_F(CommandsTest, CancellingOrClosingTheDialogChangesNothing)
{
    MakeProgram("Tools/Backup.Agent.exe");
    for (const auto& [category, answer] : {std::pair{"Registry", Cancel()}, std::pair{"Startup", Cancel()},
                                           std::pair{"Registry", Escape()}, std::pair{"Startup", Escape()}}) {
        SCOPED_TRACE(category);
        SCOPED_TRACE(answer.kind);
        List()->ShowCategory(category);
        SetRunText("Later", "C:\\later.exe");
        writeFile(Startup() / "later.Lnk");
        auto seen = Run(&CPList::OnAdd, {answer});

        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, Seen::FileDialog);
        EXPECT_FALSE(ReadRunValue("Backup.Agent"));
        EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{"later.Lnk"});
        EXPECT_TRUE(Names(List()).empty()); // not refilled
        DeleteRunValue("Later");
        fs::remove(Startup() / "later.Lnk");
    }
}

// --- Both commands outside "Registry" and "Startup" ------------------------------------------------

TEST_F(CommandsTest, OtherCategoriesHaveNoAddOrRemove)
{
    SetRunText("Agent", "C:\\agent.exe");
    writeFile(Startup() / "tool.Lnk");
    const std::string before = ReadBytes(m_root.systemReg());
    for (const char* category : {"Temp", "", "registry", "STARTUP"}) {
        SCOPED_TRACE(category);
        List()->ShowCategory(category);
        Select({0}); // the "Temp" row, where there is one
        auto added = Run(&CPList::OnAdd, {});
        auto removed = Run(&CPList::OnRemove, {});
        EXPECT_TRUE(added.empty());
        EXPECT_TRUE(removed.empty());
        EXPECT_EQ(List()->m_category.str(), category);
    }
    EXPECT_EQ(ReadBytes(m_root.systemReg()), before);
    EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{"tool.Lnk"});
}

TEST_F(CommandsTest, BeforeAnyCategoryNeitherCommandDoesAnything)
{
    auto added = Run(&CPList::OnAdd, {});
    auto removed = Run(&CPList::OnRemove, {});
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(List()->m_category.IsEmpty());
}

// --- Remove ----------------------------------------------------------------------------------------

TEST_F(CommandsTest, RemoveWithoutASelectionAsksNothing)
{
    SetRunText("Agent", "C:\\agent.exe");
    writeFile(Startup() / "tool.Lnk");
    for (const char* category : {"Registry", "Startup"}) {
        SCOPED_TRACE(category);
        List()->ShowCategory(category);
        ASSERT_EQ(List()->GetListCtrl().GetItemCount(), 1);
        EXPECT_TRUE(Run(&CPList::OnRemove, {}).empty());
    }
    EXPECT_TRUE(ReadRunValue("Agent"));
    EXPECT_TRUE(fs::exists(Startup() / "tool.Lnk"));
}

TEST_F(CommandsTest, AnsweringNoOrClosingTheQuestionKeepsEverythingAndTheSelection)
{
    SetRunText("Agent", "C:\\agent.exe");
    writeFile(Startup() / "tool.Lnk");
    for (const auto& [category, answer] :
         {std::pair{"Registry", Press(QMessageBox::No)}, std::pair{"Startup", Press(QMessageBox::No)},
          std::pair{"Registry", Escape()}, std::pair{"Startup", Escape()}}) {
        SCOPED_TRACE(category);
        SCOPED_TRACE(answer.kind);
        List()->ShowCategory(category);
        ClickRows({0});
        ASSERT_EQ(List()->GetListCtrl().GetSelectedCount(), 1u);
        SetRunText("Later", "C:\\later.exe");
        writeFile(Startup() / "later.Lnk");
        auto seen = Run(&CPList::OnRemove, {answer});

        ASSERT_EQ(seen.size(), 1u);
        ExpectBox(seen[0], kQuestion, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(ReadRunValue("Agent"));
        EXPECT_TRUE(fs::exists(Startup() / "tool.Lnk"));
        EXPECT_EQ(List()->GetListCtrl().GetItemCount(), 1); // not refilled
        EXPECT_EQ(List()->GetListCtrl().GetSelectedCount(), 1u);
        DeleteRunValue("Later");
        fs::remove(Startup() / "later.Lnk");
    }
}

TEST_F(CommandsTest, RemoveDeletesTheSelectedRunValuesAndReportsEachFailure)
{
    for (const char* name : {"Keep", "First", "Middle", "Third", "Last"})
        SetRunText(name, std::string("C:\\") + name + ".exe");
    List()->ShowCategory("Registry");
    ClickRows({3, 1, 2}); // bottom-up; processed top-down all the same
    DeleteRunValue("Middle"); // another program was quicker
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});

    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[0], kQuestion, QMessageBox::Yes | QMessageBox::No);
    ExpectBox(seen[1], "Error");
    EXPECT_FALSE(ReadRunValue("First"));
    EXPECT_FALSE(ReadRunValue("Third"));
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"Keep", "Last"}));
    EXPECT_EQ(List()->GetListCtrl().GetSelectedCount(), 0u);
}

// A value whose name does not fit the listing's buffer is listed with an empty name, like the key's
// unnamed value; removing its row must not delete the unnamed value in its place.
TEST_F(CommandsTest, RemoveDeletesTheUnnamedValueOnlyThroughItsOwnRow)
{
    const std::string longName(130, 'L');
    SetRunText("First", "C:\\first.exe");
    SetRunText(longName.c_str(), "C:\\long.exe");
    SetRunText("", "C:\\default.exe");
    SetRunText("Last", "C:\\last.exe");
    auto debugBox = [] { return Press(QMessageBox::Ok); }; // the listing's, for the long name
    {
        ModalHand hand({debugBox()});
        List()->ShowCategory("Registry");
    }
    ASSERT_EQ(Names(List()), (std::vector<std::string>{"First", "", "", "Last"}));

    // The unnamed value's row, after a row whose deletion moved it up.
    Select({0, 2});
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), debugBox()});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Debug");
    EXPECT_FALSE(ReadRunValue("First"));
    EXPECT_FALSE(ReadRunValue(""));
    EXPECT_TRUE(ReadRunValue(longName.c_str()));

    // The long name's row: an error, and the unnamed value stays.
    SetRunText("", "C:\\default.exe");
    {
        ModalHand hand({debugBox()});
        List()->ShowCategory("Registry");
    }
    ASSERT_EQ(Names(List()), (std::vector<std::string>{"", "Last", ""}));
    Select({0});
    seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok), debugBox()});
    ASSERT_EQ(seen.size(), 3u);
    ExpectBox(seen[1], "Error");
    EXPECT_TRUE(ReadRunValue(""));
    EXPECT_TRUE(ReadRunValue(longName.c_str()));
    EXPECT_TRUE(ReadRunValue("Last"));
}

// Names the listing cannot hand on exactly: a lone surrogate (it would read as U+FFFD) and an
// embedded NUL (it would read as the name before it). Their rows must never show or remove the
// values that their lossy forms name.
TEST_F(CommandsTest, LookAlikeNamesNeverShowOrRemoveTheValuesTheyResemble)
{
    const fs::path reg = m_root.systemReg();
    std::string bytes = ReadBytes(reg);
    const std::string header = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]";
    std::size_t at = bytes.find(header);
    ASSERT_NE(at, std::string::npos);
    at = bytes.find("\n#time=", at);
    ASSERT_NE(at, std::string::npos);
    at = bytes.find('\n', at + 1) + 1;
    bytes.insert(at, "\"\\xd800\"=\"C:\\\\surrogate.exe\"\n\"\\xfffd\"=\"C:\\\\replacement.exe\"\n"
                     "\"a\\0b\"=\"C:\\\\nul.exe\"\n\"a\"=\"C:\\\\a.exe\"\n");
    writeFile(reg, bytes);
    auto debugBox = [] { return Press(QMessageBox::Ok); }; // one for each name the listing cannot read
    auto rows = [&] {
        std::vector<std::pair<std::string, std::string>> out;
        CListCtrl& list = List()->GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i)
            out.emplace_back(list.GetItemText(i, 0).str(), list.GetItemText(i, 1).str());
        return out;
    };
    {
        ModalHand hand({debugBox(), debugBox()});
        List()->ShowCategory("Registry");
        EXPECT_TRUE(hand.allUsed());
    }
    const std::vector<std::pair<std::string, std::string>> listed = {
        {"", ""}, {"\xef\xbf\xbd", "C:\\replacement.exe"}, {"", ""}, {"a", "C:\\a.exe"}};
    ASSERT_EQ(rows(), listed);

    Select({0, 2});
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok), Press(QMessageBox::Ok),
                                        debugBox(), debugBox()});
    ASSERT_EQ(seen.size(), 5u);
    ExpectBox(seen[1], "Error");
    ExpectBox(seen[2], "Error");
    EXPECT_EQ(ReadBytes(reg), bytes);
    EXPECT_EQ(rows(), listed);

    // The value named U+FFFD goes through its own row, and only it.
    Select({1});
    seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), debugBox(), debugBox()});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(ReadRunValue("\xef\xbf\xbd"));
    EXPECT_TRUE(ReadRunValue("a"));
    const std::string after = ReadBytes(reg);
    EXPECT_NE(after.find("\"\\xd800\"=\"C:\\\\surrogate.exe\"\n"), std::string::npos);
    EXPECT_NE(after.find("\"a\\0b\"=\"C:\\\\nul.exe\"\n"), std::string::npos);
    EXPECT_EQ(after.find("replacement"), std::string::npos);
}

TEST_F(CommandsTest, RemoveRefillsTheListEvenWhenEveryDeletionFailed)
{
    SetRunText("Gone", "C:\\gone.exe");
    writeFile(Startup() / "gone.Lnk");
    struct Case {
        const char* category;
        std::function<void()> vanish;
        const char* error;
    };
    const Case cases[] = {
        {"Registry", [] { DeleteRunValue("Gone"); }, "Error"},
        {"Startup", [&] { fs::remove(Startup() / "gone.Lnk"); }, "Error 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        List()->ShowCategory(c.category);
        Select({0});
        c.vanish();
        auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
        ASSERT_EQ(seen.size(), 2u);
        ExpectBox(seen[1], c.error);
        EXPECT_TRUE(Names(List()).empty());
    }
}

// The deletions are written when the key closes: when that write fails none of them is made, and
// the command says so once, as for a failed deletion.
TEST_F(CommandsTest, RemoveReportsAFailedWriteOfItsDeletionsOnce)
{
    for (const char* name : {"First", "Second", "Third"})
        SetRunText(name, std::string("C:\\") + name + ".exe");
    List()->ShowCategory("Registry");
    Select({0, 2});
    const std::string before = ReadBytes(m_root.systemReg());
    std::vector<Seen> seen;
    {
        FailedReplacement failing(m_root.systemReg().filename().string());
        seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    }
    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], "Error");
    EXPECT_EQ(ReadBytes(m_root.systemReg()), before);
    EXPECT_TRUE(ReadRunValue("First"));
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"First", "Second", "Third"}));
}

// Many rows removed at once, their records together far larger than half the journal's bound:
// every one is kept whole before the file loses them.
TEST_F(CommandsTest, RemoveOfManyRowsKeepsEveryOneInTheJournal)
{
    TestFolder state("state");
    ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
    constexpr int Rows = 5000;
    const std::string command = "C:\\Program Files\\" + std::string(300, 'p') + ".exe";
    ASSERT_EQ(machine::RegistryStore::forFile(m_root.systemReg()).update([&](machine::RegistryFile& file) {
        for (int i = 0; i < Rows; ++i)
            file.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                          {u"Program " + machine::registry_text::toUtf16(std::to_string(i)), REG_SZ, machine::startup::textData(command)},
                          machine::RegistryTime::now());
        return true;
    }),
              machine::RegistryStore::Status::Ok);
    List()->ShowCategory("Registry");
    std::vector<int> all(Rows);
    std::iota(all.begin(), all.end(), 0);
    Select(all);
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes)});

    ASSERT_EQ(seen.size(), 1u) << "no Error";
    EXPECT_TRUE(Names(List()).empty());
    const machine::RemovalJournal journal(state / "pellomarch/journal");
    const std::vector<machine::JournalRecord> records = journal.records(m_root.folder());
    ASSERT_EQ(records.size(), static_cast<std::size_t>(Rows));
    EXPECT_EQ(records.front().fields[2], "Program 0");
    EXPECT_EQ(records.back().fields[2], "Program " + std::to_string(Rows - 1));
    EXPECT_EQ(records.back().data, machine::startup::textData(command));
}

// A removal that the journal cannot keep is not made: each says "Error", as a failed deletion
// does, and every value and file stays.
TEST_F(CommandsTest, RemoveThatTheJournalCannotKeepSaysErrorAndDeletesNothing)
{
    TestFolder state("state");
    ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
    fs::create_directories(state / "pellomarch");
    fs::permissions(state / "pellomarch", fs::perms::all); // others may write it: not trusted
    for (const char* name : {"First", "Second"})
        SetRunText(name, std::string("C:\\") + name + ".exe");
    writeFile(Startup() / "a.Lnk", "a link");
    const std::string before = ReadBytes(m_root.systemReg());

    List()->ShowCategory("Registry");
    Select({0, 1});
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok), Press(QMessageBox::Ok)});
    ASSERT_EQ(seen.size(), 3u);
    ExpectBox(seen[1], "Error");
    ExpectBox(seen[2], "Error");
    EXPECT_EQ(ReadBytes(m_root.systemReg()), before);
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"First", "Second"}));

    List()->ShowCategory("Startup");
    Select({0});
    seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], "Error 01");
    EXPECT_EQ(ReadBytes(Startup() / "a.Lnk"), "a link");
}

TEST_F(CommandsTest, RemoveWithTheRegistryLockedDeletesNothing)
{
    SetRunText("Agent", "C:\\agent.exe");
    List()->ShowCategory("Registry");
    Select({0});
    SetRunText("Later", "C:\\later.exe");
    const fs::path reg = m_root.systemReg();
    fs::permissions(reg, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    fs::permissions(reg, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], "Error opening the registry");
    EXPECT_TRUE(ReadRunValue("Agent"));
    EXPECT_EQ(Names(List()), std::vector<std::string>{"Agent"}); // not refilled
    EXPECT_EQ(List()->GetListCtrl().GetSelectedCount(), 1u);
}

TEST_F(CommandsTest, RemoveDeletesTheSelectedStartupFilesButOneThatIsProtected)
{
    for (const char* name : {"a.Lnk", "held.Lnk", "notes.txt", "z.Lnk"})
        writeFile(Startup() / name);
    if (!SetImmutable(Startup() / "held.Lnk", true))
        GTEST_SKIP() << "cannot protect a file from deletion here";
    struct Unprotect {
        fs::path file;
        ~Unprotect() { SetImmutable(file, false); }
    } unprotect{Startup() / "held.Lnk"};

    List()->ShowCategory("Startup");
    ASSERT_EQ(Names(List()).size(), 4u);
    std::vector<int> selected;
    auto names = Names(List());
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        if (names[i] != "z.Lnk")
            selected.push_back(i);
    Select(selected);
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});

    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[0], kQuestion, QMessageBox::Yes | QMessageBox::No);
    ExpectBox(seen[1], "Error 01");
    // A file that is no link goes all the same.
    EXPECT_EQ(FolderNames(Startup()), (std::vector<std::string>{"held.Lnk", "z.Lnk"}));
    auto left = Names(List());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"held.Lnk", "z.Lnk"}));
}

TEST_F(CommandsTest, RemoveOfALookAlikeStartupNameDeletesExactlyThatFile)
{
    // ':' cannot be in a Windows name and shows as U+F03A; a file may carry U+F03A itself.
    const std::string mapped = "p:q.Lnk", literal = "p\xEF\x80\xBAq.Lnk";
    writeFile(Startup() / mapped, "mapped");
    writeFile(Startup() / literal, "literal");
    List()->ShowCategory("Startup");
    const auto names = Names(List());
    ASSERT_EQ(names.size(), 2u);
    ASSERT_NE(names[0], names[1]) << "two rows look alike";
    const auto row = std::find(names.begin(), names.end(), machine::hostNameToWindows(literal));
    ASSERT_NE(row, names.end());
    Select({static_cast<int>(row - names.begin())});
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{mapped});
}

TEST_F(CommandsTest, RemoveOfAReadOnlyStartupFileSaysError01AndKeepsIt)
{
    writeFile(Startup() / "locked.Lnk");
    writeFile(Startup() / "free.Lnk");
    fs::permissions(Startup() / "locked.Lnk", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    List()->ShowCategory("Startup");
    Select({0, 1});
    auto seen = Run(&CPList::OnRemove, {Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], "Error 01");
    EXPECT_EQ(FolderNames(Startup()), std::vector<std::string>{"locked.Lnk"});
}

} // namespace
