#include "afx/dialogs/CFolderPickerDialog.h"

#include "afx/app/CWinApp.h"
#include "afx/controls/QtText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CFolderPickerDialog, CFileDialog)

using afx::detail::fromQString;
using afx::detail::toQString;

CFolderPickerDialog::CFolderPickerDialog(LPCTSTR lpszFolder, DWORD dwFlags, CWnd* pParentWnd)
    : CFileDialog(TRUE, nullptr, nullptr, dwFlags, nullptr, pParentWnd)
    , m_strInitial(lpszFolder ? lpszFolder : "")
{
}

CFolderPickerDialog::~CFolderPickerDialog() = default;

int CFolderPickerDialog::DoModal()
{
    QWidget* owner = nullptr;
    if (CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd())
        owner = ownerWnd->GetWidget() ? ownerWnd->GetWidget()->window() : nullptr;
    // Our own widgets, so that a typed folder reaches the dialog and tests can drive them.
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setWindowTitle(m_ofn.lpstrTitle ? toQString(m_ofn.lpstrTitle) : QStringLiteral("Select Folder"));
    const QString initial = toQString(m_strInitial);
    dialog.setDirectory(!initial.isEmpty() && QFileInfo(initial).isDir() ? initial : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_strFolder = fromQString(QDir::cleanPath(dialog.selectedFiles().first()));
    if (m_ofn.lpstrFile && m_ofn.nMaxFile > 0) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_strFolder.GetLength()), m_ofn.nMaxFile - 1);
        std::memcpy(m_ofn.lpstrFile, static_cast<LPCTSTR>(m_strFolder), n);
        m_ofn.lpstrFile[n] = '\0';
    }
    return IDOK;
}
