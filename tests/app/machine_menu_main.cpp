// Test main of the Machine menu's tests: the real start-up in-process, for a user of the test's
// own whose home holds Wine's default prefix and a Bottles bottle, and whose machine chosen last
// is gone. Neither PELLOMARCH_ROOT nor WINEPREFIX is set, as for a start from the desktop.

#include "afx/Afx.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

QTemporaryDir* g_testDir = nullptr;

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir(QStringLiteral("/tmp/pellomarch-machines-XXXXXX"));
    g_testDir = &dir;
    setenv("HOME", dir.filePath("home").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", dir.filePath("home/.local/share").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", dir.filePath("home/.config").toLocal8Bit().constData(), 1);
    unsetenv("PELLOMARCH_ROOT");
    unsetenv("WINEPREFIX");
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.filePath("no-bus")).toLocal8Bit().constData(), 1);
    char* args[] = {argv[0], nullptr};
    if (!AfxWinInit(1, args))
        return 1;
    const int result = RUN_ALL_TESTS();
    AfxWinTerm();
    return result;
}
