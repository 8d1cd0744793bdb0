#include "controls_support.h"

#include "win/FileApi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <memory>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using controls_test::ModalHand;
namespace fs = std::filesystem;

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

    // Runs an open dialog starting in "c:\" and types `text` into its file name box, then Return.
    int runTyping(CFileDialog& dlg, const QString& text, QString* shownFolder = nullptr, QStringList* filters = nullptr)
    {
        dlg.m_ofn.lpstrInitialDir = "c:\\";
        dlg.m_ofn.lpstrTitle = "Add Program to Registry";
        ModalHand hand([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (shownFolder)
                *shownFolder = dialog->directory().absolutePath();
            if (filters)
                *filters = dialog->nameFilters();
            EXPECT_EQ(dialog->windowTitle(), "Add Program to Registry");
            QLineEdit* edit = nullptr;
            for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
                if (e->isVisible())
                    edit = e;
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->setText(text);
            if (m_beforeReturn)
                m_beforeReturn();
            QTest::keyClick(edit, Qt::Key_Return);
            // A name that the dialog does not take leaves it open: cancel it then.
            QTimer::singleShot(200, dialog, [dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
        });
        return dlg.DoModal();
    }

    std::string m_driveC;
    fs::path m_tools;
    std::function<void()> m_beforeReturn;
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
    };
    for (const Case& c : cases) {
        CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
        QString shown;
        ASSERT_EQ(runTyping(dlg, c.typed, &shown), IDOK) << c.typed.toStdString();
        EXPECT_EQ(QFileInfo(shown).canonicalFilePath(), QFileInfo(QString::fromStdString(m_driveC)).canonicalFilePath());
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
    QStringList filters;
    bool hideDetails = false;
    m_beforeReturn = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        hideDetails = dialog && dialog->testOption(QFileDialog::HideNameFilterDetails);
    };
    EXPECT_EQ(runTyping(dlg, "Tools\\notes", nullptr, &filters), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "C:\\Tools\\notes.txt");
    // The descriptions show as written; the patterns Qt filters by follow, hidden, with "*.*"
    // meaning every file as on Windows.
    EXPECT_EQ(filters, (QStringList{"Text files (*.txt) (*.txt)", "All files (*.*) (*)"}));
    EXPECT_TRUE(hideDetails);

    // An existing file is replaced only after Yes.
    std::string question;
    std::unique_ptr<ModalHand> yes;
    CFileDialog again(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, nullptr, nullptr);
    m_beforeReturn = [&] {
        yes = std::make_unique<ModalHand>(
            [&](QWidget* box) {
                question = qobject_cast<QMessageBox*>(box)->text().toStdString();
                qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
            },
            "QMessageBox");
    };
    EXPECT_EQ(runTyping(again, "Tools\\tool"), IDOK);
    EXPECT_NE(question.find("tool"), std::string::npos);
    EXPECT_EQ(again.GetPathName(), "C:\\Tools\\tool");
}

TEST_F(FileDialogTest, AFileChosenInTheListAndOpenGiveItsWindowsPath)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrInitialDir = "C:\\Tools";
    ModalHand hand([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString((m_tools / "Backup.Agent.exe").string()));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "C:\\Tools\\Backup.Agent.exe");
    EXPECT_STREQ(dlg.m_ofn.lpstrFileTitle, "Backup.Agent.exe");
    EXPECT_EQ(dlg.m_ofn.nFileOffset, 9);
    EXPECT_EQ(dlg.m_ofn.nFileExtension, 22);
}

TEST_F(FileDialogTest, CancelLeavesTheBufferAlone)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    std::strcpy(dlg.m_ofn.lpstrFile, "");
    ModalHand hand([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    dlg.m_ofn.lpstrInitialDir = "c:\\";
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "");
}

TEST_F(FileDialogTest, APathTooLongForTheBufferCancels)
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
    EXPECT_EQ(runTyping(dlg, QString::fromStdString(file.string())), IDCANCEL);
    EXPECT_STREQ(own, "untouched");

    // A bigger buffer takes it.
    std::string big(1024, '\0');
    CFileDialog roomy(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    roomy.m_ofn.lpstrFile = big.data();
    roomy.m_ofn.nMaxFile = static_cast<DWORD>(big.size());
    ASSERT_EQ(runTyping(roomy, QString::fromStdString(file.string())), IDOK);
    EXPECT_GT(std::strlen(big.c_str()), 260u);
}

TEST_F(FileDialogTest, AFolderTypedOpensThatFolder)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    dlg.m_ofn.lpstrInitialDir = "c:\\";
    QString after;
    ModalHand hand([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QLineEdit* edit = nullptr;
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->isVisible())
                edit = e;
        ASSERT_NE(edit, nullptr);
        edit->setText("Tools\\Sub");
        QTest::keyClick(edit, Qt::Key_Return);
        after = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(QFileInfo(after).canonicalFilePath(), QFileInfo(QString::fromStdString((m_tools / "Sub").string())).canonicalFilePath());
}

} // namespace
