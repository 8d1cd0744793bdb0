#include "afx/dialogs/WindowsFileDialog.h"

#include "win/FileApi.h"

#include <QDir>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

namespace afx::detail {
namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// "C:\x", "C:x", "C:": a path that names its drive.
bool namesDrive(const QString& text)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return drive.match(text).hasMatch();
}

// "\\server\share" and "//server/share": the machine has no network, so no such path is reachable.
bool isNetworkPath(const QString& text)
{
    return text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1]);
}

bool isWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

QString hostFromWindows(const QString& windowsPath)
{
    return QString::fromStdString(GetUnixFileNameA(windowsPath.toUtf8().constData()));
}

// The Windows form of typed text that is not a host path: relative to folder, or to its drive's
// root for "\x".
QString windowsPathOf(const QString& text, const QString& folder)
{
    if (namesDrive(text))
        return text;
    const QString base = QString::fromStdString(GetDosFileNameA(folder.toUtf8().constData()));
    if (base.size() < 2) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    if (isSeparator(text[0]))
        return base.left(2) + text;
    return base.endsWith(QLatin1Char('\\')) ? base + text : base + QLatin1Char('\\') + text;
}

} // namespace

WindowsFileDialog::WindowsFileDialog(QWidget* parent, FileDialogChecks checks)
    : QFileDialog(parent)
    , m_checks(std::move(checks))
{
    // Our own widgets, so that the typed name reaches accept() and tests can drive them.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(m_checks.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
}

// A host name may hold a backslash, so a host entry of that exact name wins; then a leading '/'
// is the host's root, and everything else is read as a Windows path, whose components match the
// names on disk without regard to case. So an existing file comes back with its case on disk;
// components that do not exist keep the case typed.
QString WindowsFileDialog::resolveTyped(const QString& text, const QString& folder)
{
    if (text.isEmpty())
        return folder;
    const QString literal = QDir(folder).absoluteFilePath(text);
    if (QFileInfo::exists(literal))
        return QDir::cleanPath(literal);
    if (isNetworkPath(text)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    if (text.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(text);
    const QString windows = windowsPathOf(text, folder);
    return windows.isEmpty() ? QString() : hostFromWindows(windows);
}

void WindowsFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    // For a typed relative name the dialog has put the folder in front; take it off again so the
    // name can be read as Windows text.
    const QString folder = directory().absolutePath();
    QString typed = files.first();
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (typed.startsWith(prefix))
        typed = typed.mid(prefix.size());
    if (typed.isEmpty())
        return;

    if (isWildcard(typed)) {
        applyPattern(typed, folder);
        return;
    }
    SetLastError(0);
    const QString path = resolveTyped(typed, folder);
    if (path.isEmpty()) {
        const DWORD error = GetLastError();
        if (error == static_cast<DWORD>(ERROR_INVALID_NAME))
            refuse(typed, "The file name is not valid.", "Check the file name and try again.");
        else if (error == static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE))
            refuse(typed, "The path and file name are too long.", "Choose a shorter name or folder and try again.");
        else
            refuse(typed, "This place cannot be reached from this machine.", "Check the path and try again.");
        return;
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        // As the system's dialog: the folder opens and the name is gone, so that a second Enter
        // takes nothing rather than a file of the folder's name inside it.
        setDirectory(path);
        if (QLineEdit* name = nameBox())
            name->clear();
        return;
    }
    // Whatever the caller asks: a file can be neither opened nor made in a folder that is not
    // there, and the Windows dialog checks the folder part by default.
    if (isSeparator(typed.back()) || !QFileInfo(info.absolutePath()).isDir()) {
        refuse(typed, "The folder does not exist.", "Check the path and try again.");
        return;
    }
    if (m_checks.fileMustExist && !info.exists()) {
        refuse(typed, "File not found.", "Check the file name and try again.");
        return;
    }
    std::string windows = GetDosFileNameA(path.toUtf8().constData());
    if (windows.empty()) {
        refuse(typed, "This place cannot be reached from this machine.", "Check the path and try again.");
        return;
    }
    const std::size_t name = windows.find_last_of('\\') + 1;
    if (!m_checks.defaultExt.empty() && windows.find('.', name) == std::string::npos)
        windows += "." + m_checks.defaultExt;
    // The caller's buffer decides; the dialog says so rather than hand back a cut path.
    if (windows.size() + 1 > m_checks.bufferSize) {
        refuse(QString::fromStdString(windows), "The path and file name are too long.",
               "Choose a shorter name or folder and try again.");
        return;
    }
    if (!m_checks.open && m_checks.overwritePrompt && info.exists() && !confirmOverwrite(path))
        return;
    m_chosen = std::move(windows);
    QDialog::accept();
}

// "*.exe", "C:\Tools\*.exe", "*.exe;*.com": the folder part is opened, the rest filters the list
// until another file type is chosen.
bool WindowsFileDialog::applyPattern(const QString& typed, const QString& folder)
{
    const qsizetype cut = std::max(typed.lastIndexOf(QLatin1Char('\\')), typed.lastIndexOf(QLatin1Char('/')));
    if (cut >= 0) {
        const QString part = typed.left(cut + 1);
        const QString where = resolveTyped(part, folder);
        if (where.isEmpty() || !QFileInfo(where).isDir()) {
            refuse(typed, "The folder does not exist.", "Check the path and try again.");
            return false;
        }
        setDirectory(where);
    }
    QStringList patterns;
    for (const QString& p : typed.mid(cut + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = p.trimmed();
        patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    if (auto* model = findChild<QFileSystemModel*>())
        model->setNameFilters(patterns);
    return true;
}

// The file name box: Qt has no call that empties it (selectFile ignores an empty name), so it is
// found as the dialog's one line edit outside its lists, where a rename would put another.
QLineEdit* WindowsFileDialog::nameBox() const
{
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        bool inList = false;
        for (QWidget* w = edit->parentWidget(); w && w != this && !inList; w = w->parentWidget())
            inList = qobject_cast<QAbstractItemView*>(w) != nullptr;
        if (!inList && edit->isVisible())
            return edit;
    }
    return nullptr;
}

void WindowsFileDialog::refuse(const QString& typed, const char* why, const char* advice)
{
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("%1\n%2\n%3").arg(typed, QString::fromUtf8(why), QString::fromUtf8(advice)));
}

bool WindowsFileDialog::confirmOverwrite(const QString& path)
{
    const auto answer = QMessageBox::warning(this, windowTitle(),
                                             tr("%1 exists already. Replace it?")
                                                 .arg(QFileInfo(path).fileName()),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

} // namespace afx::detail
