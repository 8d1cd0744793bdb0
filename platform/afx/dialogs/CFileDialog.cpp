#include "afx/dialogs/CFileDialog.h"

#include "afx/app/CWinApp.h"
#include "afx/controls/QtText.h"
#include "afx/dialogs/WindowsFileDialog.h"
#include "win/FileApi.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

using afx::detail::toQString;

namespace {

// Qt's form of the double-NUL filter list: the description as the system shows it, then the
// patterns for Qt in a last pair of parentheses (hidden in the dialog). "*.*" is every file on
// Windows, dotless names included, so it becomes "*".
QStringList nameFilters(LPCSTR filter)
{
    QStringList out;
    while (filter && *filter) {
        const char* description = filter;
        const char* patterns = description + std::strlen(description) + 1;
        if (!*patterns)
            break;
        QStringList list;
        for (const QString& p : toQString(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            list << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        out << QStringLiteral("%1 (%2)").arg(toQString(description), list.join(QLatin1Char(' ')));
        filter = patterns + std::strlen(patterns) + 1;
    }
    return out;
}

// Where the file name starts: after the last backslash, slash or drive colon.
std::size_t nameOffset(const std::string& path)
{
    const auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? 0 : cut + 1;
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd)
    , m_bOpenFileDialog(bOpenFileDialog)
{
    std::memset(&m_ofn, 0, sizeof m_ofn);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    if (lpszDefExt) {
        m_defExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_defExt;
    }
    if (lpszFileName) {
        std::strncpy(m_szFileName, lpszFileName, MAX_PATH - 1);
        m_szFileName[MAX_PATH - 1] = '\0';
    }
    if (lpszFilter) {
        m_filter = lpszFilter;
        std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
        m_filter.push_back('\0');
        m_ofn.lpstrFilter = m_filter.c_str();
        m_ofn.nFilterIndex = 1;
    }
}

CFileDialog::~CFileDialog() = default;

int CFileDialog::DoModal()
{
    QWidget* owner = nullptr;
    if (CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd())
        owner = ownerWnd->GetWidget() ? ownerWnd->GetWidget()->window() : nullptr;

    afx::detail::FileDialogChecks checks;
    checks.open = m_bOpenFileDialog != FALSE;
    checks.fileMustExist = (m_ofn.Flags & OFN_FILEMUSTEXIST) != 0;
    checks.overwritePrompt = (m_ofn.Flags & OFN_OVERWRITEPROMPT) != 0;
    checks.bufferSize = m_ofn.lpstrFile ? m_ofn.nMaxFile : 0;
    if (m_ofn.lpstrDefExt)
        checks.defaultExt = m_ofn.lpstrDefExt;
    afx::detail::WindowsFileDialog dialog(owner, std::move(checks));
    dialog.setWindowTitle(m_ofn.lpstrTitle ? toQString(m_ofn.lpstrTitle)
                                           : (m_bOpenFileDialog ? QStringLiteral("Open") : QStringLiteral("Save As")));
    const QStringList filters = nameFilters(m_ofn.lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(filters);
        const int index = std::clamp(static_cast<int>(m_ofn.nFilterIndex), 1, static_cast<int>(filters.size())) - 1;
        dialog.selectNameFilter(filters.at(index));
    }

    // An initial folder that names nothing on the machine leaves the dialog where it would be.
    QString folder = QDir::currentPath();
    if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) {
        const QString host = QString::fromStdString(GetUnixFileNameA(m_ofn.lpstrInitialDir));
        if (!host.isEmpty() && QFileInfo(host).isDir())
            folder = host;
    }
    dialog.setDirectory(folder);
    if (m_ofn.lpstrFile && *m_ofn.lpstrFile) {
        const QString initial = afx::detail::WindowsFileDialog::resolveTyped(toQString(m_ofn.lpstrFile), folder);
        if (!initial.isEmpty())
            dialog.selectFile(initial);
    }

    if (dialog.exec() != QDialog::Accepted || dialog.chosenPath().empty())
        return IDCANCEL;
    return storeResult(dialog.chosenPath()) ? IDOK : IDCANCEL;
}

bool CFileDialog::storeResult(const std::string& windowsPath)
{
    if (!m_ofn.lpstrFile || windowsPath.size() + 1 > m_ofn.nMaxFile)
        return false;
    std::memcpy(m_ofn.lpstrFile, windowsPath.c_str(), windowsPath.size() + 1);
    const std::size_t name = nameOffset(windowsPath);
    const auto dot = windowsPath.rfind('.');
    m_ofn.nFileOffset = static_cast<WORD>(name);
    m_ofn.nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : 0);
    if (m_ofn.lpstrFileTitle && m_ofn.nMaxFileTitle > 0) {
        const std::string title = windowsPath.substr(name);
        const std::size_t n = std::min<std::size_t>(title.size(), m_ofn.nMaxFileTitle - 1);
        std::memcpy(m_ofn.lpstrFileTitle, title.data(), n);
        m_ofn.lpstrFileTitle[n] = '\0';
    }
    return true;
}

CString CFileDialog::GetPathName() const
{
    return m_ofn.lpstrFile ? CString(m_ofn.lpstrFile) : CString();
}

CString CFileDialog::GetFileName() const
{
    const std::string path = GetPathName().str();
    return CString(path.substr(nameOffset(path)));
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}
