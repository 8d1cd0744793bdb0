// Start-up by command line, and the automation registration it refreshes.

#include "machine/root/MachineRoot.h"
#include "TestFolder.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <string>

namespace {

const char kClsid[] = "{3F6A1C2E-5B7D-4E90-A1C3-8D2F4B6E7A15}";

std::string ClsidKey(const std::string& sub = {})
{
    return std::string("CLSID\\") + kClsid + (sub.empty() ? "" : "\\" + sub);
}

class AppStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.filePath("machine");
        setenv("PELLOMARCH_ROOT", m_root.toLocal8Bit().constData(), 1);
        machine::MachineRoot::reset();
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    // A session bus that is not there: a start by a user must not need one.
    void Start(const QStringList& arguments, const QString& root = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLOMARCH_ROOT", root.isEmpty() ? m_root : root);
        env.remove("WINEPREFIX");
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        env.insert("HOME", m_dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus"));
        m_program.setProcessEnvironment(env);
        m_program.start(PELLOMARCH_EXE, arguments);
        ASSERT_TRUE(m_program.waitForStarted());
    }

    void Stop()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    static std::optional<std::string> DefaultValue(const std::string& key)
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return std::nullopt;
        char data[1024] = {};
        DWORD size = sizeof data;
        DWORD type = 0;
        LONG result = RegQueryValueExA(hKey, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
        RegCloseKey(hKey);
        if (result != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        return std::string(data);
    }

    static void SetDefaultValue(const std::string& key, const std::string& value)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }

    template<typename Predicate>
    bool WaitFor(Predicate done)
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_program.state() == QProcess::Running) {
            if (done())
                return true;
            QThread::msleep(50);
        }
        return done();
    }

    // The program writes its rows in order, so the last one standing means all were written.
    bool WaitForValue(const std::string& key, const std::string& value)
    {
        return WaitFor([&] { return DefaultValue(key) == value; });
    }

    // The Windows name of the program file, short where the machine gives a short form.
    static std::string ProgramPath()
    {
        const std::string dos = GetDosFileNameA(QFileInfo(PELLOMARCH_EXE).canonicalFilePath().toLocal8Bit().constData());
        char shortPath[MAX_PATH] = {};
        DWORD length = GetShortPathNameA(dos.c_str(), shortPath, MAX_PATH);
        return length > 0 && length < MAX_PATH ? std::string(shortPath) : dos;
    }

    QTemporaryDir m_dir;
    QString m_root;
    QProcess m_program;
};

TEST_F(AppStart, FirstStartWritesTheSevenRowsAndTheActivationFile)
{
    Start({});
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(WaitForValue(ClsidKey("DefaultIcon"), path + ",1"));
    // The activation file comes after the rows.
    const QString servicePath = m_dir.filePath("data/dbus-1/services/Pellomarch.Document.service");
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(servicePath); }));
    Stop();

    EXPECT_EQ(DefaultValue("Pellomarch.Document"), "Pellom Document");
    EXPECT_EQ(DefaultValue(ClsidKey()), "Pellom Document");
    EXPECT_EQ(DefaultValue("Pellomarch.Document\\CLSID"), kClsid);
    EXPECT_EQ(DefaultValue(ClsidKey("ProgID")), "Pellomarch.Document");
    EXPECT_EQ(DefaultValue(ClsidKey("InprocHandler32")), "ole32.dll");
    EXPECT_EQ(DefaultValue(ClsidKey("LocalServer32")), path);

    QFile service(servicePath);
    ASSERT_TRUE(service.open(QIODevice::ReadOnly));
    EXPECT_EQ(service.readAll().toStdString(), "[D-BUS Service]\nName=Pellomarch.Document\nExec="
                                                   + QFileInfo(PELLOMARCH_EXE).canonicalFilePath().toStdString()
                                                   + " /Automation\n");
}

TEST_F(AppStart, SecondStartKeepsTheNamesAndRewritesThePaths)
{
    Start({});
    const std::string path = ProgramPath();
    ASSERT_TRUE(WaitForValue(ClsidKey("DefaultIcon"), path + ",1"));
    Stop();

    SetDefaultValue("Pellomarch.Document", "Somebody's Document");
    SetDefaultValue(ClsidKey(), "Somebody's Class");
    SetDefaultValue("Pellomarch.Document\\CLSID", "{00000000-0000-0000-0000-000000000000}");
    SetDefaultValue(ClsidKey("LocalServer32"), "C:\\OLD\\PELLOM.EXE");
    SetDefaultValue(ClsidKey("DefaultIcon"), "C:\\OLD\\PELLOM.EXE,0");

    Start({});
    ASSERT_TRUE(WaitForValue(ClsidKey("DefaultIcon"), path + ",1"));
    Stop();

    EXPECT_EQ(DefaultValue("Pellomarch.Document"), "Somebody's Document");
    EXPECT_EQ(DefaultValue(ClsidKey()), "Somebody's Class");
    EXPECT_EQ(DefaultValue("Pellomarch.Document\\CLSID"), kClsid);
    EXPECT_EQ(DefaultValue(ClsidKey("LocalServer32")), path);
}

TEST_F(AppStart, AStartThatChangesNothingWritesNothing)
{
    const QString servicePath = m_dir.filePath("data/dbus-1/services/Pellomarch.Document.service");
    Start({});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(servicePath); }));
    Stop();
    const std::string reg = m_root.toStdString() + "/system.reg";
    struct stat before{};
    ASSERT_EQ(::stat(reg.c_str(), &before), 0);
    QFile file(QString::fromStdString(reg));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    // The activation file comes after the rows: once it is back, every row has been seen to.
    QFile::remove(servicePath);
    Start({});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(servicePath); }));
    Stop();
    struct stat after{};
    ASSERT_EQ(::stat(reg.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(AppStart, SwitchNamesAreCaseSensitive)
{
    Start({"/automation"});
    EXPECT_TRUE(WaitForValue(ClsidKey("DefaultIcon"), ProgramPath() + ",1"));
}

// The platform's other switches run after the refresh: /Unregister takes away every key that the
// refresh has just written, and the activation file, and the program ends.
TEST_F(AppStart, UnregisterRunsAfterTheRefresh)
{
    Start({"/Unregister"});
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_EQ(DefaultValue(ClsidKey("LocalServer32")), std::nullopt);
    EXPECT_EQ(DefaultValue("Pellomarch.Document"), std::nullopt);
    // Not a key of the class is left: neither its name nor its identifier is in the registry.
    QFile registry(m_root + "/system.reg");
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    const QByteArray text = registry.readAll();
    EXPECT_FALSE(text.contains("Pellomarch.Document")) << text.toStdString();
    EXPECT_FALSE(text.contains(kClsid)) << text.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("data/dbus-1/services/Pellomarch.Document.service")));
}

// A machine the program did not make is the user's: a start writes its activation file, so that
// automation works there too, but nothing into the machine, not even a lock; /Unregister neither.
TEST_F(AppStart, AStartOnAMachineNotItsOwnWritesNothingThere)
{
    const QString prefix = m_dir.filePath("prefix");
    QDir().mkpath(prefix + "/drive_c/windows");
    QFile registry(prefix + "/system.reg");
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    registry.write("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                   "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n");
    registry.close();
    const auto before = testing_support::folderContents(prefix.toStdString());
    const QString servicePath = m_dir.filePath("data/dbus-1/services/Pellomarch.Document.service");
    Start({}, prefix);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(servicePath); }));
    Stop();
    EXPECT_EQ(testing_support::folderContents(prefix.toStdString()), before);

    Start({"/Unregister"}, prefix);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_EQ(testing_support::folderContents(prefix.toStdString()), before);
}

// Started for automation with no session bus: the program says why on standard error and ends,
// having touched no registry and shown no window.
TEST_F(AppStart, AutomationStartWithoutABusEnds)
{
    for (const char* argument : {"/Automation", "-Embedding"}) {
        SCOPED_TRACE(argument);
        Start({argument});
        ASSERT_TRUE(m_program.waitForFinished(30000));
        EXPECT_NE(m_program.exitCode(), 0);
        EXPECT_TRUE(m_program.readAllStandardError().contains("session bus"));
        EXPECT_EQ(DefaultValue("Pellomarch.Document"), std::nullopt);
        EXPECT_EQ(DefaultValue(ClsidKey()), std::nullopt);
        EXPECT_FALSE(QFile::exists(m_dir.filePath("data/dbus-1/services/Pellomarch.Document.service")));
    }
}

} // namespace
