// Documents and their files, the recent-file list across a restart, and the profile file.

#include "ModalHand.h"
#include "core_support.h"

#include "sample/resource.h"
#include "win/FileApi.h"
#include "win/Profile.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QApplication>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>

using namespace coretest;
using namespace testing_support;

namespace {

// The text of the one box the hand answered; empty when none showed or more than one.
std::string boxText(const ModalHand& hand)
{
    EXPECT_TRUE(hand.done());
    return hand.seen().size() == 1 ? hand.seen()[0].text.toStdString() : std::string();
}

std::filesystem::path windowsDir()
{
    return Root() / "drive_c" / "WINDOWS";
}

std::string readHost(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<QString> fileMenuTexts(CFrameWnd* frame)
{
    std::vector<QString> texts;
    auto* window = qobject_cast<QMainWindow*>(frame->GetWidget());
    QMenu* file = window->menuBar()->actions().front()->menu();
    for (QAction* a : file->actions()) {
        const UINT id = a->data().toUInt();
        if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
            texts.push_back(a->text() + (a->isEnabled() ? "" : " (grayed)"));
    }
    return texts;
}

} // namespace

TEST(Document, SaveWritesWhatSerializeWritesAndOpenReadsItBack)
{
    Started s;
    s.doc->m_payload = "hello";
    ASSERT_TRUE(s.doc->DoSave("C:\\saved.smp"));
    const std::string expected = std::string("PELLO") + char(5) + "hello" + std::string("\x04\x03\x02\x01", 4);
    EXPECT_EQ(readHost(Root() / "drive_c" / "saved.smp"), expected);
    EXPECT_FALSE(std::filesystem::exists(Root() / "drive_c" / "saved.smp.$$$"));
    EXPECT_EQ(s.doc->GetPathName(), "C:\\saved.smp");
    EXPECT_EQ(s.doc->GetTitle(), "saved.smp");
    EXPECT_EQ(s.frame->GetWidget()->windowTitle(), QStringLiteral("saved.smp - Sample"));

    // Saving again without a name writes the same file without asking.
    s.doc->m_payload = "again";
    ASSERT_TRUE(s.doc->DoFileSave());
    EXPECT_EQ(readHost(Root() / "drive_c" / "saved.smp").substr(6, 5), "again");

    ASSERT_TRUE(s.doc->OnOpenDocument("C:\\saved.smp"));
    EXPECT_EQ(s.doc->m_loaded, "PELLO|again|16909060");
}

TEST(Document, CtrlSAsksForANameOnceAndThenSavesUnderIt)
{
    Started s;
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    ModalHand hand({Type("C:\\asked.smp")});
    QTest::keyClick(s.pane(0)->GetWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(hand.seen().size(), 1u);
    const std::string offered = hand.seen()[0].name.toStdString();
    EXPECT_EQ(offered.rfind("Untitled", 0), 0u) << offered;
    EXPECT_EQ(s.doc->GetPathName(), "C:\\asked.smp");
    EXPECT_EQ(readHost(Root() / "drive_c" / "asked.smp").substr(0, 5), "PELLO");

    // The second Ctrl+S writes the same file without a dialog (one would come unasked).
    s.doc->m_payload = "second";
    QTest::keyClick(s.pane(0)->GetWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readHost(Root() / "drive_c" / "asked.smp").substr(6, 6), "second");
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(hand.seen().size(), 1u);
}

TEST(Document, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    Started s;
    ASSERT_TRUE(s.doc->DoSave("C:\\keep.smp"));
    const std::string before = readHost(Root() / "drive_c" / "keep.smp");
    ModalHand box({Press(QMessageBox::Ok)});
    EXPECT_FALSE(s.doc->DoSave("C:\\no\\such\\folder\\x.smp"));
    EXPECT_EQ(boxText(box), "Failed to save document.");
    EXPECT_EQ(s.doc->GetPathName(), "C:\\keep.smp");
    EXPECT_EQ(readHost(Root() / "drive_c" / "keep.smp"), before);
}

TEST(Document, AFailedRenameFailsKeepsTheNameAndTheModifiedMarkAndLeavesNoTemporaryFile)
{
    Started s;
    ASSERT_TRUE(s.doc->DoSave("C:\\keep.smp"));
    s.doc->SetModifiedFlag(TRUE);
    std::filesystem::create_directories(Root() / "drive_c" / "taken.smp" / "inside");
    const std::vector<std::string> before = namesIn(Root() / "drive_c");
    ModalHand box({Press(QMessageBox::Ok)});
    EXPECT_FALSE(s.doc->DoSave("C:\\taken.smp")); // a folder is in the way of the rename
    EXPECT_EQ(boxText(box), "Failed to save document.");
    EXPECT_EQ(s.doc->GetPathName(), "C:\\keep.smp");
    EXPECT_TRUE(s.doc->IsModified());
    EXPECT_EQ(namesIn(Root() / "drive_c"), before);
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "drive_c" / "taken.smp" / "inside"));
}

TEST(Document, AGoodSaveLeavesTheDocumentUnmodified)
{
    Started s;
    s.doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(s.doc->DoSave("C:\\clean.smp"));
    EXPECT_FALSE(s.doc->IsModified());
}

TEST(Document, SavingThroughALinkWritesTheLinkedFileAndKeepsItsMode)
{
    Started s;
    const std::filesystem::path real = Root() / "drive_c" / "docs" / "real.smp";
    std::filesystem::create_directories(real.parent_path());
    std::ofstream(real, std::ios::binary) << "old";
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink("docs/real.smp", Root() / "drive_c" / "linked.smp");

    ASSERT_TRUE(s.doc->DoSave("C:\\linked.smp"));
    EXPECT_TRUE(std::filesystem::is_symlink(Root() / "drive_c" / "linked.smp"));
    EXPECT_EQ(readHost(real).substr(0, 5), "PELLO");
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(namesIn(real.parent_path()), std::vector<std::string>{"real.smp"});
}

TEST(Document, ALinkPlantedAtTheOldTemporaryNameIsNotFollowed)
{
    Started s;
    std::ofstream(Root() / "drive_c" / "victim.txt", std::ios::binary) << "kept";
    std::filesystem::create_symlink("victim.txt", Root() / "drive_c" / "x.smp.$$$");
    ASSERT_TRUE(s.doc->DoSave("C:\\x.smp"));
    EXPECT_EQ(readHost(Root() / "drive_c" / "victim.txt"), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(Root() / "drive_c" / "x.smp"));
}

TEST(Document, AFifoOrADeviceDoesNotOpenAndNothingWaits)
{
    Started s;
    ASSERT_EQ(::mkfifo((Root() / "drive_c" / "fifo.smp").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", Root() / "drive_c" / "zero.smp");
    for (const char* name : {"C:\\fifo.smp", "C:\\zero.smp"}) {
        ModalHand box({Press(QMessageBox::Ok)});
        ::alarm(30); // a hang ends the test run instead of blocking it
        EXPECT_FALSE(s.doc->OnOpenDocument(name)) << name;
        ::alarm(0);
        EXPECT_EQ(boxText(box), "Failed to open document.") << name;
    }
}

TEST(Document, ATruncatedFileFailsToOpenAndSaysSo)
{
    Started s;
    std::ofstream(Root() / "drive_c" / "short.smp", std::ios::binary) << "PEL";
    ModalHand box({Press(QMessageBox::Ok)});
    EXPECT_FALSE(s.doc->OnOpenDocument("C:\\short.smp"));
    EXPECT_EQ(boxText(box), "Failed to open document.");
}

TEST(RecentFiles, SurviveARestartNewestFirst)
{
    {
        Started s("RESTART.INI");
        s.app.LoadStdProfileSettings(4);
        for (const char* name : {"C:\\a.smp", "C:\\b.smp", "C:\\c.smp", "C:\\d.smp", "C:\\e.smp", "c:\\C.SMP"})
            s.app.AddToRecentFileList(name);
        ASSERT_EQ(s.app.m_pRecentFileList->GetCount(), 4);
    }

    Started again("RESTART.INI");
    again.app.LoadStdProfileSettings(4);
    const CRecentFileList& list = *again.app.m_pRecentFileList;
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], "c:\\C.SMP"); // the same file, moved to the front under its newest spelling
    EXPECT_EQ(list[1], "C:\\e.smp");
    EXPECT_EQ(list[2], "C:\\d.smp");
    EXPECT_EQ(list[3], "C:\\b.smp");

    const std::string file = readHost(windowsDir() / again.app.m_pszProfileName);
    EXPECT_NE(file.find("[Recent File List]\r\nFile1=c:\\C.SMP\r\nFile2=C:\\e.smp\r\n"), std::string::npos) << file;
}

TEST(RecentFiles, MenuShowsTheListAndDropsAFileThatCannotBeOpened)
{
    Started s("MENU.INI");
    s.app.LoadStdProfileSettings(4);
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(fileMenuTexts(s.frame), std::vector<QString>{QStringLiteral("Recent File (grayed)")});

    ASSERT_TRUE(s.doc->DoSave("C:\\one.smp"));
    s.app.AddToRecentFileList("C:\\gone.smp");
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(fileMenuTexts(s.frame),
              (std::vector<QString>{QStringLiteral("&1 C:\\gone.smp"), QStringLiteral("&2 C:\\one.smp")}));

    // The second entry opens as the document; the first, missing, is reported and dropped.
    Log().clear();
    s.frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE2);
    EXPECT_EQ(s.doc->m_loaded, "PELLO|payload|16909060");
    ModalHand box({Press(QMessageBox::Ok)});
    s.frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE2);
    EXPECT_EQ(boxText(box), "Failed to open document.");
    ASSERT_EQ(s.app.m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ((*s.app.m_pRecentFileList)[0], "C:\\one.smp");
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(fileMenuTexts(s.frame), std::vector<QString>{QStringLiteral("&1 C:\\one.smp")});
}

// Exactly as many entries as asked for, in memory, in the file and after a restart.
TEST(RecentFiles, KeepExactlyTheNumberAskedFor)
{
    for (UINT size : {1u, 4u, 16u}) {
        const std::string profile = "SIZE" + std::to_string(size) + ".INI";
        {
            Started s(profile.c_str());
            s.app.LoadStdProfileSettings(size);
            for (UINT i = 0; i < size + 2; ++i) {
                s.app.AddToRecentFileList(("C:\\f" + std::to_string(i) + ".smp").c_str());
                EXPECT_EQ(s.app.m_pRecentFileList->GetCount(), static_cast<int>(std::min(i + 1, size))) << size;
            }
            EXPECT_EQ((*s.app.m_pRecentFileList)[0], ("C:\\f" + std::to_string(size + 1) + ".smp").c_str());
        }
        Started again(profile.c_str());
        again.app.LoadStdProfileSettings(size);
        const CRecentFileList& list = *again.app.m_pRecentFileList;
        ASSERT_EQ(list.GetCount(), static_cast<int>(size)) << size;
        EXPECT_EQ(list[static_cast<int>(size) - 1], "C:\\f2.smp") << size;
        const std::string file = readHost(windowsDir() / profile);
        EXPECT_NE(file.find("File" + std::to_string(size) + "=C:\\f2.smp"), std::string::npos) << file;
        EXPECT_EQ(file.find("File" + std::to_string(size + 1) + "="), std::string::npos) << file;
    }
}

// An entry dropped because its file cannot be opened stays gone after a restart.
TEST(RecentFiles, ADroppedEntryDoesNotComeBackAfterARestart)
{
    {
        Started s("DROPPED.INI");
        s.app.LoadStdProfileSettings(4);
        ASSERT_TRUE(s.doc->DoSave("C:\\kept.smp"));
        s.app.AddToRecentFileList("C:\\gone.smp");
        ModalHand box({Press(QMessageBox::Ok)});
        s.frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1);
        EXPECT_EQ(boxText(box), "Failed to open document.");
        ASSERT_EQ(s.app.m_pRecentFileList->GetCount(), 1);
    }
    Started again("DROPPED.INI");
    again.app.LoadStdProfileSettings(4);
    ASSERT_EQ(again.app.m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ((*again.app.m_pRecentFileList)[0], "C:\\kept.smp");
}

// A relative name is made absolute when the document is saved or opened, so the entry still
// opens its file when the program runs from another folder.
TEST(RecentFiles, KeepAbsoluteNamesThatOpenFromAnotherFolder)
{
    const std::filesystem::path docs = Root() / "drive_c" / "reldocs";
    std::filesystem::create_directories(docs);
    const std::filesystem::path before = std::filesystem::current_path();
    {
        Started s("RELATIVE.INI");
        s.app.LoadStdProfileSettings(4);
        std::filesystem::current_path(docs);
        ASSERT_TRUE(s.doc->DoSave("saved.smp"));
        EXPECT_EQ(s.doc->GetPathName(), "C:\\reldocs\\saved.smp");
        ASSERT_TRUE(s.doc->OnOpenDocument("..\\reldocs\\.\\saved.smp"));
        s.app.AddToRecentFileList("sub\\..\\other.smp");
        ASSERT_EQ(s.app.m_pRecentFileList->GetCount(), 2);
        EXPECT_EQ((*s.app.m_pRecentFileList)[0], "C:\\reldocs\\other.smp");
        EXPECT_EQ((*s.app.m_pRecentFileList)[1], "C:\\reldocs\\saved.smp");
    }
    std::filesystem::current_path(Root());
    Started again("RELATIVE.INI");
    again.app.LoadStdProfileSettings(4);
    Log().clear();
    again.frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE2);
    std::filesystem::current_path(before);
    EXPECT_EQ(again.doc->m_loaded, "PELLO|payload|16909060");
    EXPECT_EQ(again.doc->GetPathName(), "C:\\reldocs\\saved.smp");
    EXPECT_EQ(again.app.m_pRecentFileList->GetCount(), 2);
}

TEST(Profile, WritesReadsAndDeletesEntriesKeepingTheRest)
{
    const char* file = "CORETEST.INI";
    char windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u); // the machine exists from here on
    std::ofstream(windowsDir() / file, std::ios::binary) << "; kept\r\n[Other]\r\nx=1\r\n";
    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", "C:\\a b.smp", file));
    ASSERT_TRUE(WritePrivateProfileStringA("recent file list", "FILE2", "C:\\c.smp", file));
    char buffer[8] = {};
    EXPECT_EQ(GetPrivateProfileStringA("RECENT FILE LIST", "file1", "", buffer, sizeof buffer, file), 7u);
    EXPECT_STREQ(buffer, "C:\\a b.");
    EXPECT_EQ(GetPrivateProfileIntA("Other", "X", 5, file), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "missing", 5, file), 5u);

    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", "File1", nullptr, file));
    EXPECT_EQ(readHost(windowsDir() / file), "; kept\r\n[Other]\r\nx=1\r\n[Recent File List]\r\nFILE2=C:\\c.smp\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Recent File List", nullptr, nullptr, file));
    EXPECT_EQ(readHost(windowsDir() / file), "; kept\r\n[Other]\r\nx=1\r\n");
}

TEST(Application, PrintSetupShowsTheToolkitsPrinterDialogAcceptedWithOK)
{
    Started s;
    QString title;
    QStringList accepting;
    ModalHand hand({Act([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
            title = dialog->windowTitle();
            for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isVisible())
                        accepting << b->text();
            dialog->reject();
        }
    })});
    s.frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP);
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(title, QStringLiteral("Print Setup"));
    EXPECT_EQ(accepting, QStringList{"OK"});
}
