#include "afx/app/CWinApp.h"

#include <QGuiApplication>

// The build names the program: its desktop entry's id, which the window carries as its class so
// that a desktop matches it with the installed entry and icon, and its version.
#ifndef PELLOMARCH_DESKTOP_ID
#error "the build defines PELLOMARCH_DESKTOP_ID"
#endif
#ifndef PELLOMARCH_VERSION
#error "the build defines PELLOMARCH_VERSION"
#endif

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral(PELLOMARCH_DESKTOP_ID));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMARCH_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLOMARCH_DESKTOP_ID));
    return AfxWinMain(argc, argv);
}
