// Test main: a QApplication on the offscreen platform, a machine root of the tests' own, and a
// small resource module (the application title, a prompt and one dialog template).

#include "controls_support.h"

#include "afx/dialogs/ControlStyles.h"
#include "resdata/ResourceData.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace controls_test;

const afx::res::StringEntry s_strings[] = {
    {AFX_IDS_APP_TITLE, "Pellomarch"},
    {IDS_PROMPT, kPromptText},
};

// SS_NOPREFIX makes the ampersand in "Sample & Co" show as it is, while the one in "&Name" marks
// the access key.
const afx::res::DialogControl s_controls[] = {
    {"STATIC", "Sample & Co", -1, 40, 10, 119, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX, 0},
    {"STATIC", "&Name", -1, 39, 28, 119, 8, WS_CHILD | WS_VISIBLE | WS_GROUP, 0},
    {"EDIT", "", IDC_NAME, 39, 40, 100, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
    {"BUTTON", "OK", IDOK, 178, 7, 32, 14, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {"BUTTON", "Cancel", IDCANCEL, 178, 24, 32, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
};

const afx::res::Dialog s_dialogs[] = {
    {IDD_SAMPLE, "About Sample", 0, 0, 217, 55, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
     "MS Sans Serif", 8, s_controls, sizeof s_controls / sizeof s_controls[0]},
};

// The counts after the string and dialog tables are written by hand and must follow the tables
// when entries are added.
const afx::res::Module s_module = {1033, s_strings, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                   nullptr, 0, s_dialogs, 1, nullptr, 0};

} // namespace

int main(int argc, char** argv)
{
    // The final 0 lets a platform already set in the environment win. QApplication reads the
    // variable when it is built, so it is set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string root = (std::filesystem::temp_directory_path() / "afx-controls-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `root` then names the real directory. If
    // it fails, no test runs.
    if (!mkdtemp(root.data()))
        return 2;
    setenv("PELLOMARCH_ROOT", root.c_str(), 1);
    afx::res::RegisterModule(&s_module);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The whole tree goes once the tests are done, whether they passed or not.
    std::filesystem::remove_all(root);
    return result;
}
