// The program as an automation server on a real session bus: this test's own connection is the
// client that creates and releases, gdbus a second client.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kName = QStringLiteral("Pellomarch.Document");
const QString kFactoryPath = QStringLiteral("/Pellomarch/Document/ClassFactory");
const QString kFactoryInterface = QStringLiteral("Pellomarch.ClassFactory");
const QString kDispatchInterface = QStringLiteral("Pellomarch.Dispatch");

QDBusConnection Bus()
{
    return QDBusConnection::sessionBus();
}

template<typename Predicate>
bool WaitFor(Predicate done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

bool HasOwner(const QString& name)
{
    return Bus().interface()->isServiceRegistered(name).value();
}

QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return Bus().call(message, QDBus::Block, 30000);
}

struct Instance {
    QString path;
    QString server;
};

Instance CreateInstance()
{
    const QDBusMessage reply = Call(kName, kFactoryPath, kFactoryInterface, QStringLiteral("CreateInstance"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    return {reply.arguments().at(0).value<QDBusObjectPath>().path(), reply.arguments().at(1).toString()};
}

// gdbus: one connection per call, which leaves the bus when the call is done.
QString Gdbus(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess gdbus;
    gdbus.setProcessChannelMode(QProcess::MergedChannels);
    gdbus.start(GDBUS, arguments);
    gdbus.waitForFinished(30000);
    if (exitCode)
        *exitCode = gdbus.exitCode();
    return QString::fromUtf8(gdbus.readAll());
}

class Automation : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    // A root of the test's own, so that what the program writes can be told apart.
    void Start(const QStringList& arguments)
    {
        ASSERT_TRUE(m_dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLOMARCH_ROOT", m_dir.filePath("machine"));
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(PELLOMARCH_EXE, arguments);
        ASSERT_TRUE(m_program.waitForStarted());
        ASSERT_TRUE(WaitFor([] { return HasOwner(kName); }));
    }

    bool Ends() { return m_program.waitForFinished(30000) && m_program.exitStatus() == QProcess::NormalExit; }

    QTemporaryDir m_dir;
    QProcess m_program;
};

TEST_F(Automation, ClientCreatesQueriesAndReleasesTheDocument)
{
    Start({"/Automation"});

    const Instance instance = CreateInstance();
    ASSERT_TRUE(instance.path.startsWith("/Pellomarch/Document/")) << instance.path.toStdString();
    EXPECT_EQ(Bus().interface()->serviceOwner(instance.server).value(), instance.server);

    // One request per copy: the name is free for the copy that the next client starts.
    EXPECT_TRUE(WaitFor([] { return !HasOwner(kName); }));

    const QString introspection = Gdbus({"introspect", "--session", "--dest", instance.server, "--object-path", instance.path});
    EXPECT_TRUE(introspection.contains("interface Pellomarch.Dispatch")) << introspection.toStdString();
    EXPECT_TRUE(introspection.contains("Release()")) << introspection.toStdString();

    struct { const char* iid; bool answered; } const interfaces[] = {
        {"{00020400-0000-0000-C000-000000000046}", true},  // IDispatch
        {"{00000000-0000-0000-C000-000000000046}", true},  // IUnknown
        {"{6C0E3F52-8A4D-4B7E-9C21-5D3A7F10B9E4}", true},  // the document's own dispatch interface
        {"{3F6A1C2E-5B7D-4E90-A1C3-8D2F4B6E7A15}", false}, // the class identifier is no interface
        {"not a guid", false},
    };
    for (const auto& entry : interfaces) {
        SCOPED_TRACE(entry.iid);
        const QDBusMessage reply = Call(instance.server, instance.path, kDispatchInterface, "QueryInterface",
                                        {QString::fromLatin1(entry.iid)});
        if (entry.answered) {
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            EXPECT_EQ(reply.arguments().at(0).value<QDBusObjectPath>().path(), instance.path);
        } else {
            EXPECT_EQ(reply.errorName(), "Pellomarch.Error.NoInterface");
        }
    }

    // No methods, no properties.
    const QDBusMessage ids = Call(instance.server, instance.path, kDispatchInterface, "GetIDsOfNames",
                                  {QStringList{"Visible"}});
    EXPECT_EQ(ids.errorName(), "Pellomarch.Error.UnknownName");

    // Another client cannot end the object.
    int exitCode = 0;
    const QString denied = Gdbus({"call", "--session", "--dest", instance.server, "--object-path", instance.path,
                                  "--method", "Pellomarch.Dispatch.Release"}, &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(denied.contains("AccessDenied")) << denied.toStdString();
    EXPECT_FALSE(m_program.waitForFinished(500));

    const QDBusMessage released = Call(instance.server, instance.path, kDispatchInterface, "Release");
    EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
    ASSERT_TRUE(Ends());
    EXPECT_EQ(m_program.exitCode(), 0);

    // An automation start neither registers nor writes the activation file.
    QFile registry(m_dir.filePath("machine/system.reg"));
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    EXPECT_FALSE(registry.readAll().contains("Pellomarch.Document"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("data/dbus-1/services/Pellomarch.Document.service")));
}

TEST_F(Automation, ProgramEndsWhenTheClientLeavesTheBus)
{
    Start({"-Embedding"});
    const QString reply = Gdbus({"call", "--session", "--dest", kName, "--object-path", kFactoryPath, "--method",
                                 "Pellomarch.ClassFactory.CreateInstance"});
    EXPECT_TRUE(reply.contains("objectpath '/Pellomarch/Document/")) << reply.toStdString();
    ASSERT_TRUE(Ends());
    EXPECT_EQ(m_program.exitCode(), 0);
}

// The activation file that a start by the user writes lets the bus start one copy per request.
TEST_F(Automation, EachRequestStartsACopyOfItsOwn)
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString service = dataHome + "/dbus-1/services/Pellomarch.Document.service";
    QProcess user;
    user.setProcessChannelMode(QProcess::ForwardedChannels);
    user.start(PELLOMARCH_EXE, {});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(service); }));
    user.kill();
    user.waitForFinished();
    ASSERT_FALSE(HasOwner(kName));

    const Instance first = CreateInstance();
    ASSERT_FALSE(first.server.isEmpty());
    ASSERT_TRUE(WaitFor([] { return !HasOwner(kName); }));
    const Instance second = CreateInstance();
    ASSERT_FALSE(second.server.isEmpty());
    EXPECT_NE(first.server, second.server);

    for (const Instance& instance : {first, second}) {
        const QDBusMessage released = Call(instance.server, instance.path, kDispatchInterface, "Release");
        EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
        EXPECT_TRUE(WaitFor([&] { return !HasOwner(instance.server); }));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!Bus().isConnected()) {
        std::fprintf(stderr, "no session bus: run under dbus-run-session\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
