// Test main of the in-process start-up tests: the toolkit set up as the entry point does, in a
// machine root and data folder of the test's own. The tests start the application themselves.

#include "afx/Afx.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

QTemporaryDir* g_testDir = nullptr;

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Under /tmp, which every user may enter, as the cases that start as another user must: a
    // TMPDIR may be its owner's alone.
    QTemporaryDir dir(QStringLiteral("/tmp/pellomarch-app-XXXXXX"));
    g_testDir = &dir;
    setenv("PELLOMARCH_ROOT", dir.filePath("machine").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
    setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    unsetenv("WINEPREFIX");
    // The session bus is for automation starts only.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.filePath("no-bus")).toLocal8Bit().constData(), 1);
    char* args[] = {argv[0], nullptr};
    if (!AfxWinInit(1, args))
        return 1;
    const int result = RUN_ALL_TESTS();
    AfxWinTerm();
    return result;
}
