#include "ModalHand.h"
#include "controls_support.h"

#include "win/FileApi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The names a folder of the dialog lists, once its model has read them.
QStringList listed(QFileDialog* dialog);

// Files on drive C of the tests' machine.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driveC = GetUnixFileNameA("C:\\");
        ASSERT_FALSE(m_driveC.empty());
        m_tools = fs::path(m_driveC) / "Tools";
        fs::create_directories(m_tools / "Sub");
        for (const char* name : {"Backup.Agent.exe", "tool", ".profile"})
            std::ofstream(m_tools / name) << "x";
        std::ofstream(m_tools / "Sub" / "inner.exe") << "x";
    }

    void TearDown() override { fs::remove_all(m_tools); }

    // Runs an open dialog starting in "c:\" with its windows answered by the steps (what they
    // showed goes to m_seen).
    int run(CFileDialog& dlg, std::vector<Step> steps)
    {
        dlg.m_ofn.lpstrInitialDir = "c:\\";
        dlg.m_ofn.lpstrTitle = "Add Program to Registry";
        ModalHand hand(std::move(steps));
        const int result = dlg.DoModal();
        m_seen = hand.seen();
        EXPECT_TRUE(hand.done());
        EXPECT_TRUE(!m_seen.empty() && m_seen[0].title == "Add Program to Registry");
        return result;
    }

    // Types `text` into the dialog's file name box, then Return.
    int runTyping(CFileDialog& dlg, const QString& text) { return run(dlg, {Type(text)}); }

    // What typing a name the dialog refuses gives: the box's text (answered with OK), whether the
    // dialog was still open after it, and the dialog's result once cancelled.
    struct Refusal {
        int result = -1;
        QString box;
        bool stayedOpen = false;
    };
    Refusal typeRefused(CFileDialog& dlg, const QString& text)
    {
        Refusal out;
        dlg.m_ofn.lpstrInitialDir = "c:\\";
        // The box shows while Return is handled, and takes the second step.
        ModalHand hand({Act([&](QWidget* modal) {
                            QFileDialog* dialog = TypeName(modal, text);
                            ASSERT_NE(dialog, nullptr);
                            out.stayedOpen = dialog->isVisible();
                            dialog->reject();
                        }),
                        Press(QMessageBox::Ok)});
        out.result = dlg.DoModal();
        EXPECT_TRUE(hand.done()) << text.toStdString();
        if (hand.seen().size() > 1 && hand.seen()[1].kind == Seen::Box)
            out.box = hand.seen()[1].text;
        return out;
    }

    std::string m_driveC;
    fs::path m_tools;
    std::vector<Seen> m_seen;
};

TEST_F(FileDialogTest, StartsInTheInitialFolderAndTakesTypedWindowsPaths)
{
    struct Case {
        QString typed;
        const char* path;
        const char* name;
        const char* title;
        const char* ext;
    };
    const Case cases[] = {
        {"Tools\\Backup.Agent.exe", "C:\\Tools\\Backup.Agent.exe", "Backup.Agent.exe", "Backup.Agent", "exe"},
        {"C:\\Tools\\tool", "C:\\Tools\\tool", "tool", "tool", ""},
        {"c:\\tools\\.profile", "C:\\Tools\\.profile", ".profile", "", "profile"},
        {"\\Tools\\Sub\\inner.exe", "C:\\Tools\\Sub\\inner.exe", "inner.exe", "inner", "exe"},
        // An existing file comes back with its case on disk, as the system's dialog gives it.
        {"C:\\TOOLS\\BACKUP.AGENT.EXE", "C:\\Tools\\Backup.Agent.exe", "Backup.Agent.exe", "Backup.Agent", "exe"},
        {"tools/sub/INNER.exe", "C:\\Tools\\Sub\\inner.exe", "inner.exe", "inner", "exe"},
    };
    for (const Case& c : cases) {
        CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(runTyping(dlg, c.typed), IDOK) << c.typed.toStdString();
        EXPECT_EQ(QFileInfo(m_seen[0].folder).canonicalFilePath(), QFileInfo(QString::fromStdString(m_driveC)).canonicalFilePath());
        EXPECT_EQ(dlg.GetPathName(), c.path);
        EXPECT_STREQ(dlg.m_ofn.lpstrFile, c.path);
        EXPECT_EQ(dlg.GetFileName(), c.name);
        EXPECT_EQ(dlg.GetFileTitle(), c.title);
        EXPECT_EQ(dlg.GetFileExt(), c.ext);
    }
}

TEST_F(FileDialogTest, TakesTypedHostPathsAbsoluteAndRelative)
{
    const std::pair<QString, const char*> cases[] = {
        {QString::fromStdString((m_tools / "Backup.Agent.exe").string()), "C:\\Tools\\Backup.Agent.exe"},
        {"Tools/Sub/inner.exe", "C:\\Tools\\Sub\\inner.exe"},
        {"Tools/new.exe", "C:\\Tools\\new.exe"}, // no checks asked for: a new name is taken as it is
        // What exists takes its case on disk; what does not keeps the case typed.
        {"c:\\TOOLS\\New.EXE", "C:\\Tools\\New.EXE"},
    };
    for (const auto& [typed, path] : cases) {
        CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(runTyping(dlg, typed), IDOK) << typed.toStdString();
        EXPECT_EQ(dlg.GetPathName(), path);
    }
}

TEST_F(FileDialogTest, SavesWithTheDefaultExtensionFiltersAndAskBeforeReplacing)
{
    CFileDialog dlg(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "Text files (*.txt)|*.txt|All files (*.*)|*.*||", nullptr);
    bool hideDetails = false;
    EXPECT_EQ(run(dlg, {Type("Tools\\notes", [&] {
                  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                  hideDetails = dialog && dialog->testOption(QFileDialog::HideNameFilterDetails);
              })}),
              IDOK);
    EXPECT_EQ(dlg.GetPathName(), "C:\\Tools\\notes.txt");
    // The descriptions show as written; the patterns Qt filters by follow, hidden, with "*.*"
    // meaning every file as on Windows.
    EXPECT_EQ(m_seen[0].filters, (QStringList{"Text files (*.txt) (*.txt)", "All files (*.*) (*)"}));
    EXPECT_TRUE(hideDetails);

    // An existing file is replaced only after Yes.
    CFileDialog again(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, nullptr, nullptr);
    EXPECT_EQ(run(again, {Type("Tools\\tool"), Press(QMessageBox::Yes)}), IDOK);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_TRUE(m_seen[1].text.contains("tool")) << m_seen[1].text.toStdString();
    EXPECT_EQ(again.GetPathName(), "C:\\Tools\\tool");
}

TEST_F(FileDialogTest, AFileChosenInTheListAndOpenGiveItsWindowsPath)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrInitialDir = "C:\\Tools";
    ModalHand hand({Act([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Chosen in the list: the file once the dialog's model has read its folder, with the focus
        // out of the name box, which would keep what it holds.
        ASSERT_TRUE(listed(dialog).contains("Backup.Agent.exe"));
        NameBoxOf(dialog)->clearFocus();
        dialog->selectFile(QString::fromStdString((m_tools / "Backup.Agent.exe").string()));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Open)->click();
    })});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(dlg.GetPathName(), "C:\\Tools\\Backup.Agent.exe");
    EXPECT_STREQ(dlg.m_ofn.lpstrFileTitle, "Backup.Agent.exe");
    EXPECT_EQ(dlg.m_ofn.nFileOffset, 9);
    EXPECT_EQ(dlg.m_ofn.nFileExtension, 22);
}

TEST_F(FileDialogTest, CancelLeavesTheBufferAlone)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    std::strcpy(dlg.m_ofn.lpstrFile, "");
    ModalHand hand({Escape()});
    dlg.m_ofn.lpstrInitialDir = "c:\\";
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(hand.done());
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "");
}

TEST_F(FileDialogTest, APathTooLongForTheBufferIsRefusedWithAReason)
{
    // Four folders of 60 characters and a file of 30: more than the 260 characters with the NUL.
    fs::path deep = m_tools;
    for (char c : {'a', 'b', 'c', 'd'})
        deep /= std::string(60, c);
    fs::create_directories(deep);
    const fs::path file = deep / (std::string(30, 'f') + ".exe");
    std::ofstream(file) << "x";

    char own[MAX_PATH] = "untouched";
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrFile = own;
    const Refusal refused = typeRefused(dlg, QString::fromStdString(file.string()));
    EXPECT_TRUE(refused.stayedOpen);
    EXPECT_TRUE(refused.box.contains("too long")) << refused.box.toStdString();
    EXPECT_TRUE(refused.box.startsWith("C:\\Tools\\aaaa")) << refused.box.toStdString();
    EXPECT_EQ(refused.result, IDCANCEL);
    EXPECT_STREQ(own, "untouched");

    // A bigger buffer takes it.
    std::string big(1024, '\0');
    CFileDialog roomy(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    roomy.m_ofn.lpstrFile = big.data();
    roomy.m_ofn.nMaxFile = static_cast<DWORD>(big.size());
    ASSERT_EQ(runTyping(roomy, QString::fromStdString(file.string())), IDOK);
    EXPECT_GT(std::strlen(big.c_str()), 260u);
}

// The buffers are filled up to their size and not a byte further.
TEST_F(FileDialogTest, FillsABufferOfExactlyTheSizeNeededAndNoByteMore)
{
    const std::string path = "C:\\Tools\\Backup.Agent.exe";
    const std::string title = "Backup.Agent.exe";
    const char guard = 'Z';
    std::string file(path.size() + 2, 'x');
    std::string name(title.size() + 2, 'x');
    file.back() = guard;
    name.back() = guard;
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrFile = file.data();
    dlg.m_ofn.nMaxFile = static_cast<DWORD>(path.size() + 1);
    dlg.m_ofn.lpstrFileTitle = name.data();
    dlg.m_ofn.nMaxFileTitle = static_cast<DWORD>(title.size() + 1);
    ASSERT_EQ(runTyping(dlg, "Tools\\Backup.Agent.exe"), IDOK);
    EXPECT_STREQ(file.c_str(), path.c_str());
    EXPECT_EQ(file.back(), guard);
    EXPECT_STREQ(name.c_str(), title.c_str());
    EXPECT_EQ(name.back(), guard);

    // One byte short: refused, and the buffer keeps what it held.
    std::string shortBuffer(path.size() + 1, 'x');
    shortBuffer.back() = guard;
    CFileDialog tight(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    tight.m_ofn.lpstrFile = shortBuffer.data();
    tight.m_ofn.nMaxFile = static_cast<DWORD>(path.size());
    const Refusal refused = typeRefused(tight, "Tools\\Backup.Agent.exe");
    EXPECT_TRUE(refused.stayedOpen);
    EXPECT_TRUE(refused.box.contains("too long")) << refused.box.toStdString();
    EXPECT_EQ(refused.result, IDCANCEL);
    EXPECT_EQ(shortBuffer, std::string(path.size(), 'x') + guard);
}

// Paths the machine cannot reach are refused with a box that says so; the dialog stays open
// and never turns them into a path on another drive.
TEST_F(FileDialogTest, RefusesWhatItCannotTakeAndSaysWhy)
{
    struct Case {
        QString typed;
        const char* reason;
        BOOL open = TRUE;
    };
    // No flags: the folder of a file is checked all the same.
    const Case cases[] = {
        {"\\\\server\\share\\unc.exe", "cannot be reached"},
        {"//server/share/unc.exe", "cannot be reached"},
        {"Q:\\x.exe", "cannot be reached"},
        {"C:\\nothere\\", "folder does not exist"},
        {"C:\\nothere\\*.exe", "folder does not exist"},
        {"C:\\nothere\\x.exe", "folder does not exist"},
        {"tools\\NewFolder\\x.exe", "folder does not exist"},
        {"C:\\Tools\\tool\\x.exe", "folder does not exist"}, // a file, not a folder
        {"C:\\nothere\\new.txt", "folder does not exist", FALSE},
        {"C:\\Tools\\a|b.exe", "not valid"},
    };
    for (const Case& c : cases) {
        char own[MAX_PATH] = "untouched";
        CFileDialog dlg(c.open, nullptr, nullptr, 0, nullptr, nullptr);
        dlg.m_ofn.lpstrFile = own;
        const Refusal refused = typeRefused(dlg, c.typed);
        EXPECT_TRUE(refused.stayedOpen) << c.typed.toStdString();
        EXPECT_TRUE(refused.box.contains(c.reason)) << c.typed.toStdString() << ": " << refused.box.toStdString();
        EXPECT_TRUE(refused.box.startsWith(c.typed + "\n")) << refused.box.toStdString();
        EXPECT_EQ(refused.result, IDCANCEL);
        EXPECT_STREQ(own, "untouched");
    }
    EXPECT_FALSE(fs::exists(fs::path(m_driveC) / "server"));
    EXPECT_FALSE(fs::exists(fs::path(m_driveC) / "nothere"));

    // A file that must exist and does not.
    CFileDialog must(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr, nullptr);
    const Refusal missing = typeRefused(must, "Tools\\missing.exe");
    EXPECT_TRUE(missing.stayedOpen);
    EXPECT_EQ(missing.box, "Tools\\missing.exe\nFile not found.\nCheck the file name and try again.");
}

QStringList listed(QFileDialog* dialog)
{
    auto* model = dialog->findChild<QFileSystemModel*>();
    QStringList names;
    if (!model)
        return names;
    for (int wait = 0; wait < 200 && names.isEmpty(); ++wait) {
        QTest::qWait(10);
        const QModelIndex folder = model->index(dialog->directory().absolutePath());
        for (int row = 0; row < model->rowCount(folder); ++row)
            names << model->index(row, 0, folder).data().toString();
    }
    return names;
}

TEST_F(FileDialogTest, ATypedWildcardFiltersTheListAndTheDialogStaysOpen)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrInitialDir = "c:\\";
    QStringList names;
    QString folder;
    // A box would come unasked: the hand records it and closes it.
    ModalHand hand({Act([&](QWidget* modal) {
        QFileDialog* dialog = TypeName(modal, "Tools\\*.exe");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        folder = dialog->directory().absolutePath();
        names = listed(dialog);
        // The filtered list still gives what is chosen from it.
        TypeName(dialog, "Backup.Agent.exe");
    })});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(hand.seen().size(), 1u);
    EXPECT_EQ(QFileInfo(folder).canonicalFilePath(), QFileInfo(QString::fromStdString(m_tools.string())).canonicalFilePath());
    EXPECT_TRUE(names.contains("Backup.Agent.exe")) << names.join(",").toStdString();
    EXPECT_FALSE(names.contains("tool")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("Sub")) << "folders stay listed";
    EXPECT_EQ(dlg.GetPathName(), "C:\\Tools\\Backup.Agent.exe");
    EXPECT_FALSE(fs::exists(m_tools / "*.exe"));
}

TEST_F(FileDialogTest, AFolderTypedOpensThatFolder)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrInitialDir = "c:\\";
    QString after;
    ModalHand hand({Act([&](QWidget* modal) {
        QFileDialog* dialog = TypeName(modal, "Tools\\Sub");
        ASSERT_NE(dialog, nullptr);
        after = dialog->directory().absolutePath();
        dialog->reject();
    })});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(QFileInfo(after).canonicalFilePath(), QFileInfo(QString::fromStdString((m_tools / "Sub").string())).canonicalFilePath());
}

} // namespace

namespace {

// A folder named in the name box and Enter: the folder opens and the box is emptied, so that a
// second Enter takes nothing; a file named then is taken from the folder opened.
TEST_F(FileDialogTest, AFolderTypedOpensAndEmptiesTheNameSoASecondEnterTakesNothing)
{
    const std::pair<QString, fs::path> cases[] = {
        {"Tools", m_tools},
        {"tools\\sub", m_tools / "Sub"},
        {"C:\\Tools\\", m_tools},
        {QString::fromStdString((m_tools / "Sub").string()), m_tools / "Sub"},
    };
    for (const auto& c : cases) {
        const QString typed = c.first;
        const fs::path folder = c.second;
        CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
        dlg.m_ofn.lpstrInitialDir = "c:\\";
        QString opened;
        QString nameLeft = "unread";
        bool openAfterSecondEnter = false;
        QString folderAfterSecondEnter;
        ModalHand hand({Act([&](QWidget* modal) {
            QFileDialog* dialog = TypeName(modal, typed);
            ASSERT_NE(dialog, nullptr);
            opened = dialog->directory().absolutePath();
            nameLeft = NameBoxOf(dialog)->text();
            QTest::keyClick(NameBoxOf(dialog), Qt::Key_Return);
            openAfterSecondEnter = dialog->isVisible();
            folderAfterSecondEnter = dialog->directory().absolutePath();
            TypeName(dialog, "inner.exe");
        })});
        const int result = dlg.DoModal();
        EXPECT_TRUE(hand.done()) << typed.toStdString();
        EXPECT_EQ(hand.seen().size(), 1u) << "a box came: " << typed.toStdString();
        EXPECT_EQ(fs::canonical(opened.toStdString()), fs::canonical(folder)) << typed.toStdString();
        EXPECT_TRUE(nameLeft.isEmpty()) << typed.toStdString() << ": " << nameLeft.toStdString();
        EXPECT_TRUE(openAfterSecondEnter) << typed.toStdString();
        EXPECT_EQ(folderAfterSecondEnter, opened) << typed.toStdString();
        // Below Tools there is no inner.exe: without checks asked for, the new name is taken.
        EXPECT_EQ(result, IDOK) << typed.toStdString();
        const fs::path taken = fs::canonical(folder) / "inner.exe";
        EXPECT_EQ(dlg.GetFileName(), "inner.exe") << typed.toStdString();
        EXPECT_EQ(fs::weakly_canonical(GetUnixFileNameA(dlg.GetPathName())), taken) << typed.toStdString();
    }
}

} // namespace

namespace {

// The folder picker works in host folders, for a machine's folder outside every machine: it
// starts where it is told and gives the folder chosen, typed or picked in the list.
TEST_F(FileDialogTest, TheFolderPickerGivesTheHostFolderChosen)
{
    const QString tools = QString::fromStdString(m_tools.string());
    const QString sub = QString::fromStdString((m_tools / "Sub").string());
    CFolderPickerDialog picker(tools.toUtf8().constData());
    picker.m_ofn.lpstrTitle = "Open Machine Folder";
    {
        QString startedIn;
        ModalHand hand({Act([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            startedIn = dialog->directory().absolutePath();
            TypeName(dialog, sub);
        })});
        ASSERT_EQ(picker.DoModal(), IDOK);
        EXPECT_TRUE(hand.done());
        EXPECT_EQ(hand.seen()[0].title, "Open Machine Folder");
        EXPECT_EQ(fs::canonical(startedIn.toStdString()), fs::canonical(m_tools));
    }
    EXPECT_EQ(fs::canonical(picker.GetFolderPath().str()), fs::canonical(m_tools / "Sub"));
    EXPECT_STREQ(picker.m_ofn.lpstrFile, picker.GetFolderPath());

    CFolderPickerDialog cancelled(tools.toUtf8().constData());
    ModalHand escape({Escape()});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_TRUE(escape.done());
    EXPECT_TRUE(cancelled.GetFolderPath().IsEmpty());
}

} // namespace
