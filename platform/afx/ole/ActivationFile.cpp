#include "afx/ole/ActivationFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace afx::ole {

namespace {

QString ServicesFolder()
{
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
        if (home.isEmpty())
            return {};
        dataHome = home + QStringLiteral("/.local/share");
    }
    return dataHome + QStringLiteral("/dbus-1/services");
}

QString FileOf(const char* busName)
{
    const QString folder = ServicesFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QString::fromUtf8(busName) + QStringLiteral(".service");
}

// The bus splits Exec= as a shell would.
QByteArray Quoted(const std::string& path)
{
    bool plain = !path.empty();
    for (char c : path) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+'))
            plain = false;
    }
    if (plain)
        return QByteArray::fromStdString(path);
    QByteArray out = "'";
    for (char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + '\'';
}

} // namespace

bool WriteActivationFile(const char* busName)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const QString file = FileOf(busName);
    if (error || file.isEmpty())
        return false;
    const QByteArray contents = QByteArray("[D-BUS Service]\nName=") + busName + "\nExec=" + Quoted(program.string())
        + " /Automation\n";
    QFile existing(file);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents)
        return true;
    if (!QDir().mkpath(ServicesFolder()))
        return false;
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size() && out.commit();
}

bool RemoveActivationFile(const char* busName)
{
    const QString file = FileOf(busName);
    return !file.isEmpty() && (!QFile::exists(file) || QFile::remove(file));
}

} // namespace afx::ole
