#include "afx/help/HelpWindow.h"

#include "win/FileIo.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <QTextBrowser>

#include <string>

namespace afx::detail {
namespace {

QPointer<QTextBrowser> s_window;
DWORD s_context = 0;

bool readFile(LPCSTR path, std::string& out)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char chunk[8192];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        out.append(chunk, got);
    CloseHandle(h);
    return true;
}

} // namespace

BOOL ShowHelp(LPCSTR helpFile, DWORD context, QWidget* owner)
{
    std::string html;
    if (!helpFile || !readFile(helpFile, html))
        return FALSE;
    if (!s_window) {
        s_window = new QTextBrowser(owner);
        s_window->setWindowFlag(Qt::Window);
        // Closing only hides it: the next topic reuses the window (it goes with its owner).
        s_window->setOpenExternalLinks(false);
        s_window->resize(560, 480);
    }
    s_window->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    s_window->setWindowTitle(s_window->documentTitle().isEmpty() ? QStringLiteral("Help") : s_window->documentTitle());
    if (context) {
        const QString anchor = QStringLiteral("0x%1").arg(context, 0, 16);
        s_window->scrollToAnchor(anchor);
    }
    s_context = context;
    s_window->show();
    // Asked from a modal box, the help stays usable while the box is up, as a help engine of its
    // own would be; the box does not own it, so it outlives the box.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != s_window && modal->windowHandle() && s_window->windowHandle())
        s_window->windowHandle()->setTransientParent(modal->windowHandle());
    s_window->raise();
    s_window->activateWindow();
    return TRUE;
}

QWidget* CurrentHelpWindow()
{
    return s_window;
}

DWORD CurrentHelpContext()
{
    return s_context;
}

} // namespace afx::detail
