#include "afx/dialogs/CDialog.h"

#include "afx/afxres.h"
#include "afx/app/CWinApp.h"
#include "afx/controls/QtText.h"
#include "afx/dialogs/ControlStyles.h"
#include "afx/dialogs/DialogUnits.h"
#include "afx/dialogs/DialogWindow.h"
#include "afx/help/HelpWindow.h"
#include "resdata/ResourceData.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_COMMAND(ID_HELP, OnHelp)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

using afx::detail::toQString;

namespace {

// A static text without SS_NOPREFIX shows "&x" as an underlined x and "&&" as "&"; a label has no
// keyboard target, so only the text is kept.
QString withoutPrefixes(const char* text)
{
    QString out;
    const QString in = toQString(text);
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('&') && i + 1 < in.size())
            ++i;
        out += in[i];
    }
    return out;
}

QWidget* makeStatic(const afx::res::DialogControl& c, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText((c.style & SS_NOPREFIX) ? toQString(c.text) : withoutPrefixes(c.text));
    switch (c.style & SS_TYPEMASK) {
    case SS_CENTER: label->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    case SS_RIGHT: label->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    default: label->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
    }
    label->setWordWrap(true);
    return label;
}

QWidget* makeButton(const afx::res::DialogControl& c, QWidget* parent)
{
    const QString text = toQString(c.text);
    switch (c.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* box = new QCheckBox(text, parent);
        box->setTristate((c.style & BS_TYPEMASK) == BS_3STATE || (c.style & BS_TYPEMASK) == BS_AUTO3STATE);
        return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return new QRadioButton(text, parent);
    case BS_GROUPBOX:
        return new QGroupBox(text, parent);
    default: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return button;
    }
    }
}

QWidget* makeEdit(const afx::res::DialogControl& c, QWidget* parent)
{
    if (c.style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(toQString(c.text), parent);
        edit->setReadOnly((c.style & ES_READONLY) != 0);
        return edit;
    }
    auto* edit = new QLineEdit(toQString(c.text), parent);
    edit->setReadOnly((c.style & ES_READONLY) != 0);
    if (c.style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QWidget* makeControl(const afx::res::DialogControl& c, QWidget* parent)
{
    const char* cls = c.windowClass ? c.windowClass : "";
    if (strcasecmp(cls, "STATIC") == 0)
        return makeStatic(c, parent);
    if (strcasecmp(cls, "BUTTON") == 0)
        return makeButton(c, parent);
    if (strcasecmp(cls, "EDIT") == 0)
        return makeEdit(c, parent);
    // Classes this library does not draw keep their place and identifier.
    return new QWidget(parent);
}

void setControlText(QWidget* w, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
}

QString controlText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return {};
}

} // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate)
    , m_nIDTemplate(nIDTemplate)
    , m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    destroyDialog();
}

QWidget* CDialog::ownerWidget() const
{
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    QWidget* w = owner ? owner->GetWidget() : nullptr;
    return w ? w->window() : nullptr;
}

int CDialog::DoModal()
{
    const afx::res::Dialog* dialog = afx::res::FindDialog(m_nIDTemplate);
    if (!dialog || m_hWnd)
        return -1;

    auto* window = new afx::detail::DialogWindow(ownerWidget(), [this](int id) { onCommand(id); });
    m_pDialog = window;
    window->setWindowTitle(toQString(dialog->caption));
    window->setModal(true);
    QFont font = window->font();
    if (dialog->fontName)
        font = afx::detail::DialogFont(dialog->fontName, dialog->fontPointSize, window->logicalDpiY());
    window->setFont(font);
    const afx::detail::DialogBaseUnits units = afx::detail::BaseUnitsOf(font, window);
    m_baseUnitsX = units.cx;
    m_baseUnitsY = units.cy;
    const QRect client = afx::detail::MapDialogRect(QRect(0, 0, dialog->cx, dialog->cy), units);
    window->setFixedSize(client.size());

    AttachWidget(window, nullptr, 0, dialog->style);
    buildControls(dialog);

    m_nModalResult = -1;
    if (OnInitDialog())
        focusFirstTabStop();
    window->exec();
    const int result = m_nModalResult;
    destroyDialog();
    return result;
}

void CDialog::buildControls(const void* dialogTemplate)
{
    const auto* dialog = static_cast<const afx::res::Dialog*>(dialogTemplate);
    const afx::detail::DialogBaseUnits units{m_baseUnitsX, m_baseUnitsY};
    for (unsigned i = 0; i < dialog->count; ++i) {
        const afx::res::DialogControl& c = dialog->controls[i];
        QWidget* w = makeControl(c, m_pDialog);
        w->setGeometry(afx::detail::MapDialogRect(QRect(c.x, c.y, c.cx, c.cy), units));
        w->setEnabled(!(c.style & WS_DISABLED));
        w->setVisible((c.style & WS_VISIBLE) != 0);
        if (!(c.style & WS_TABSTOP) && w->focusPolicy() != Qt::NoFocus)
            w->setFocusPolicy(Qt::ClickFocus);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int id = c.id;
            QObject::connect(button, &QAbstractButton::clicked, m_pDialog, [this, id] { onCommand(id); });
        }
        auto control = std::make_unique<CWnd>();
        control->AttachWidget(w, this, static_cast<UINT>(c.id), c.style);
        m_controls.push_back(std::move(control));
    }
}

void CDialog::focusFirstTabStop()
{
    for (const auto& control : m_controls) {
        QWidget* w = control->GetWidget();
        if (w && (control->GetStyle() & WS_TABSTOP) && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CDialog::onCommand(int id)
{
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

void CDialog::destroyDialog()
{
    if (m_hWnd)
        DestroyWindow();
    m_controls.clear();
    m_pDialog = nullptr;
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (m_pDialog)
        m_pDialog->done(nResult);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnClose()
{
    // The close box of a dialog is its Cancel.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CDialog::OnHelp()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(afx::detail::HID_BASE_RESOURCE + m_nIDHelp, afx::detail::HELP_CONTEXT);
}

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    const afx::detail::DialogBaseUnits units{m_baseUnitsX, m_baseUnitsY};
    lpRect->left = afx::detail::MulDiv(lpRect->left, units.cx, 4);
    lpRect->right = afx::detail::MulDiv(lpRect->right, units.cx, 4);
    lpRect->top = afx::detail::MulDiv(lpRect->top, units.cy, 8);
    lpRect->bottom = afx::detail::MulDiv(lpRect->bottom, units.cy, 8);
}

QWidget* CDialog::controlWidget(int nID) const
{
    for (const auto& control : m_controls)
        if (control->GetDlgCtrlID() == nID)
            return control->GetWidget();
    return nullptr;
}

void CDialog::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (QWidget* w = controlWidget(nID))
        setControlText(w, toQString(lpszString));
}

int CDialog::GetDlgItemText(int nID, CString& rString) const
{
    const QWidget* w = controlWidget(nID);
    rString = w ? afx::detail::fromQString(controlText(w)) : CString();
    return rString.GetLength();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    auto* dialog = dynamic_cast<CDialog*>(pDX ? pDX->m_pDlgWnd : nullptr);
    if (!dialog)
        return;
    if (pDX->m_bSaveAndValidate)
        dialog->GetDlgItemText(nIDC, value);
    else
        dialog->SetDlgItemText(nIDC, value);
}
