#include "afx/dialogs/WindowsFileDialog.h"

#include "win/FileApi.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace afx::detail {
namespace {

bool isWindowsAbsolute(const QString& text)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    return drive.match(text).hasMatch();
}

QString hostFromWindows(const QString& windowsPath)
{
    const std::string host = GetUnixFileNameA(windowsPath.toUtf8().constData());
    return QString::fromStdString(host);
}

} // namespace

WindowsFileDialog::WindowsFileDialog(QWidget* parent, bool open, bool fileMustExist, bool overwritePrompt)
    : QFileDialog(parent)
    , m_open(open)
    , m_fileMustExist(fileMustExist)
    , m_overwritePrompt(overwritePrompt)
{
    // Our own widgets, so that the typed name reaches accept() and tests can drive them.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
}

QString WindowsFileDialog::resolveTyped(const QString& text, const QString& folder)
{
    if (text.isEmpty())
        return folder;
    const QString literal = QDir(folder).absoluteFilePath(text);
    // A host name may itself hold a backslash; a file of that exact name wins.
    if (QFileInfo::exists(literal))
        return QDir::cleanPath(literal);
    if (isWindowsAbsolute(text))
        return hostFromWindows(text);
    if (text.startsWith(QLatin1Char('\\'))) {
        const QString drive = QString::fromStdString(GetDosFileNameA(folder.toUtf8().constData())).left(2);
        return drive.size() == 2 ? hostFromWindows(drive + text) : QString();
    }
    if (text.contains(QLatin1Char('\\'))) {
        QString relative = text;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QDir::cleanPath(QDir(folder).absoluteFilePath(relative));
    }
    return QDir::cleanPath(literal);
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

    const QString path = resolveTyped(typed, folder);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir()) {
        setDirectory(path);
        selectFile(QString());
        return;
    }
    if (m_fileMustExist && !info.exists()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("%1\nThere is no such file. Check the name and try again.")
                                 .arg(info.fileName()));
        return;
    }
    if (!m_open && m_overwritePrompt && info.exists() && !confirmOverwrite(path))
        return;
    m_chosen = path;
    QDialog::accept();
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
