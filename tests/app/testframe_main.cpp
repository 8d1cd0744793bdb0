// Test main of the panes' tests: a QApplication on the offscreen platform.

#include "afx/Afx.h"
#include "afx/res/ResourceData.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef PELLOMARCH_TEST_HAVE_RES
namespace {
// Only the application title, which captions the program's boxes.
const afx::res::StringEntry s_strings[] = {{0xE000, "Pellomarch"}};
const afx::res::Module s_module = {1033, s_strings, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                   nullptr, 0, nullptr, 0, nullptr, 0};
} // namespace
#endif

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifndef PELLOMARCH_TEST_HAVE_RES
    afx::res::RegisterModule(&s_module);
#endif
    QApplication app(argc, argv);
    // As for a start by the user: documents going away never end the program.
    AfxOleSetUserCtrl(TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
