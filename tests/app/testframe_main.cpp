// Test main of the panes' tests: a QApplication on the offscreen platform.

#include "afx/Afx.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // As for a start by the user: documents going away never end the program.
    AfxOleSetUserCtrl(TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
