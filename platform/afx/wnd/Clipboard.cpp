#include "afx/wnd/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ClipboardState {
    bool open = false;
    std::vector<HGLOBAL> owned; // taken by SetClipboardData, until the clipboard is emptied
    std::vector<HGLOBAL> given; // handed out by GetClipboardData, until it is closed or emptied
};

ClipboardState& state()
{
    static ClipboardState s;
    return s;
}

void freeAll(std::vector<HGLOBAL>& blocks)
{
    for (HGLOBAL block : blocks)
        GlobalFree(block);
    blocks.clear();
}

bool isText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

// The text of a block, up to its NUL or its end.
std::optional<QString> textOf(UINT format, HGLOBAL hMem)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(hMem));
    if (!bytes)
        return std::nullopt;
    const SIZE_T size = GlobalSize(hMem);
    QString text;
    if (format == CF_TEXT) {
        text = QString::fromUtf8(bytes, static_cast<qsizetype>(strnlen(bytes, size)));
    } else {
        std::u16string wide;
        for (SIZE_T i = 0; i + 1 < size; i += 2) {
            char16_t unit = 0;
            std::memcpy(&unit, bytes + i, 2);
            if (!unit)
                break;
            wide += unit;
        }
        text = QString::fromStdU16String(wide);
    }
    GlobalUnlock(hMem);
    return text;
}

HGLOBAL blockOf(UINT format, const QString& text)
{
    const QByteArray narrow = format == CF_TEXT ? text.toUtf8() : QByteArray();
    const std::u16string wide = format == CF_TEXT ? std::u16string() : text.toStdU16String();
    const SIZE_T size = format == CF_TEXT ? static_cast<SIZE_T>(narrow.size()) + 1 : (wide.size() + 1) * 2;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    if (!bytes)
        return nullptr;
    if (format == CF_TEXT)
        std::memcpy(bytes, narrow.constData(), static_cast<std::size_t>(narrow.size()));
    else
        std::memcpy(bytes, wide.data(), wide.size() * 2);
    GlobalUnlock(block); // GlobalAlloc gave zeros: the NUL is there
    return block;
}

} // namespace

BOOL OpenClipboard(HWND)
{
    ClipboardState& s = state();
    if (s.open || !qGuiApp)
        return FALSE;
    s.open = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = state();
    if (!s.open)
        return FALSE;
    freeAll(s.given);
    s.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = state();
    if (!s.open)
        return FALSE;
    freeAll(s.given);
    freeAll(s.owned);
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    ClipboardState& s = state();
    if (!s.open || !isText(uFormat))
        return nullptr;
    const std::optional<QString> text = textOf(uFormat, hMem);
    if (!text)
        return nullptr;
    QGuiApplication::clipboard()->setText(*text);
    s.owned.push_back(hMem);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    ClipboardState& s = state();
    if (!s.open || !IsClipboardFormatAvailable(uFormat))
        return nullptr;
    HGLOBAL block = blockOf(uFormat, QGuiApplication::clipboard()->text());
    if (block)
        s.given.push_back(block);
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (!qGuiApp || !isText(format))
        return FALSE;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}
