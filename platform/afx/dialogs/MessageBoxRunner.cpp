#include "afx/dialogs/MessageBoxRunner.h"

#include "afx/afxres.h"
#include "afx/app/CWinApp.h"
#include "resdata/ResourceData.h"
#include "win/WinUser.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace afx::detail {
namespace {

struct ButtonSet {
    std::vector<QMessageBox::StandardButton> buttons; // in the system's order, for MB_DEFBUTTONn
};

ButtonSet buttonsFor(UINT type)
{
    using B = QMessageBox;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{B::Ok, B::Cancel}};
    case MB_ABORTRETRYIGNORE: return {{B::Abort, B::Retry, B::Ignore}};
    case MB_YESNOCANCEL: return {{B::Yes, B::No, B::Cancel}};
    case MB_YESNO: return {{B::Yes, B::No}};
    case MB_RETRYCANCEL: return {{B::Retry, B::Cancel}};
    default: return {{B::Ok}};
    }
}

QMessageBox::Icon iconFor(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int resultFor(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    default: return IDCANCEL;
    }
}

} // namespace

const char* MessageBoxTitle()
{
    if (LPCTSTR name = AfxGetAppName())
        return name;
    // No application object (a tool or a test): the title string is still the program's name.
    const afx::res::StringEntry* title = afx::res::FindString(AFX_IDS_APP_TITLE);
    return title ? title->text : "";
}

int RunMessageBox(QWidget* owner, LPCSTR text, LPCSTR caption, UINT type)
{
    QMessageBox box(owner ? owner : QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(text ? text : ""));
    box.setWindowTitle(QString::fromUtf8(caption ? caption : MessageBoxTitle()));
    box.setIcon(iconFor(type));

    const ButtonSet set = buttonsFor(type);
    for (QMessageBox::StandardButton b : set.buttons)
        box.addButton(b);
    const std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex < set.buttons.size())
        box.setDefaultButton(set.buttons[defaultIndex]);

    box.exec();
    // The close box and Escape end a box like its cancelling button; a Yes/No box has none, so
    // they give No there, which every caller reads as "not Yes".
    auto* clicked = box.clickedButton();
    if (!clicked)
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    return resultFor(box.standardButton(clicked));
}

} // namespace afx::detail
