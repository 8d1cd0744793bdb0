// The program as an automation server on a real session bus: this test's own connections are the
// clients that create and release, gdbus further ones. The world has no display: every copy of the
// program started here, by the test, by the bus or by another copy, runs without one.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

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

Instance InstanceOf(const QDBusMessage& reply)
{
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString() << ": "
                                                        << reply.errorMessage().toStdString();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    return {reply.arguments().at(0).value<QDBusObjectPath>().path(), reply.arguments().at(1).toString()};
}

Instance CreateInstance(const QString& service = kName)
{
    return InstanceOf(Call(service, kFactoryPath, kFactoryInterface, QStringLiteral("CreateInstance")));
}

// The object answers as a document does, on the connection given.
bool Works(QDBusConnection bus, const Instance& instance)
{
    QDBusMessage query = QDBusMessage::createMethodCall(instance.server, instance.path, kDispatchInterface,
                                                        QStringLiteral("QueryInterface"));
    query << QStringLiteral("{00020400-0000-0000-C000-000000000046}");
    const QDBusMessage reply = bus.call(query, QDBus::Block, 30000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().at(0).value<QDBusObjectPath>().path() == instance.path;
}

QDBusMessage Release(QDBusConnection bus, const Instance& instance)
{
    return bus.call(QDBusMessage::createMethodCall(instance.server, instance.path, kDispatchInterface,
                                                   QStringLiteral("Release")),
                    QDBus::Block, 30000);
}

QSet<QString> ServersOf(const std::vector<Instance>& instances)
{
    QSet<QString> servers;
    for (const Instance& instance : instances)
        servers.insert(instance.server);
    return servers;
}

// The running copies of the program in this test's world (told by its home folder, which every copy
// inherits), zombies not counted: their program link can no longer be read.
int CopiesRunning()
{
    const QByteArray marker = "HOME=" + qgetenv("HOME");
    int copies = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != QFileInfo(PELLOMARCH_EXE).canonicalFilePath())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            ++copies;
    }
    return copies;
}

// A start by the user writes the activation file, with which the bus starts a copy per request.
void RegisterByAUserStart()
{
    const QString service = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services/Pellomarch.Document.service";
    QProcess user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen"); // a user's start shows its window, here on no screen
    user.setProcessEnvironment(env);
    user.setProcessChannelMode(QProcess::ForwardedChannels);
    user.start(PELLOMARCH_EXE, {});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(service); }));
    user.kill();
    user.waitForFinished();
    ASSERT_FALSE(HasOwner(kName));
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
        // Every copy ends by itself once its clients are gone.
        EXPECT_TRUE(WaitFor([] { return CopiesRunning() == 0; }, 60000)) << CopiesRunning() << " copies still run";
        QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services/Pellomarch.Document.service");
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

// One client asking again and again: each request gets a copy of its own, started by the bus,
// and never meets the copy before it on its way out.
TEST_F(Automation, EachRequestInARowStartsACopyOfItsOwn)
{
    RegisterByAUserStart();
    std::vector<Instance> instances;
    for (int i = 0; i < 20; ++i) {
        instances.push_back(CreateInstance());
        ASSERT_FALSE(instances.back().server.isEmpty()) << "request " << i;
    }
    EXPECT_EQ(ServersOf(instances).size(), 20);
    for (const Instance& instance : instances) {
        EXPECT_TRUE(Works(Bus(), instance)) << instance.server.toStdString();
        const QDBusMessage released = Release(Bus(), instance);
        EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
        EXPECT_TRUE(WaitFor([&] { return !HasOwner(instance.server); }));
    }
}

// Twenty clients at once: the bus starts one copy and gives it every request; it serves the first
// and hands each of the others to a copy started for it. Every client holds a document of its own,
// which only that client can end.
TEST_F(Automation, ClientsAskingAtOnceEachGetADocumentOfTheirOwn)
{
    RegisterByAUserStart();
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    std::vector<QDBusConnection> clients;
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(QDBusConnection::connectToBus(address, QStringLiteral("client%1").arg(i)));
        ASSERT_TRUE(clients.back().isConnected());
    }
    for (QDBusConnection& client : clients) {
        calls.push_back(client.asyncCall(QDBusMessage::createMethodCall(kName, kFactoryPath, kFactoryInterface,
                                                                        QStringLiteral("CreateInstance")),
                                         120000));
    }
    ASSERT_TRUE(WaitFor([&] {
        for (const QDBusPendingCall& call : calls)
            if (!call.isFinished())
                return false;
        return true;
    }, 150000));
    std::vector<Instance> instances;
    for (const QDBusPendingCall& call : calls)
        instances.push_back(InstanceOf(call.reply()));
    ASSERT_EQ(ServersOf(instances).size(), 20);

    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(instances[i].server.toStdString());
        EXPECT_TRUE(Works(clients[i], instances[i]));
        // A neighbour cannot end it.
        EXPECT_EQ(Release(clients[(i + 1) % clients.size()], instances[i]).errorName(),
                  "org.freedesktop.DBus.Error.AccessDenied");
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(Release(clients[i], instances[i]).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(WaitFor([&] { return !HasOwner(instances[i].server); }));
    }
    for (int i = 0; i < 20; ++i)
        QDBusConnection::disconnectFromBus(QStringLiteral("client%1").arg(i));
}

// The same with gdbus, whose calls leave the bus as they return, taking their documents with them.
TEST_F(Automation, GdbusCallsAtOnceEachGetADocumentOfTheirOwn)
{
    RegisterByAUserStart();
    std::vector<std::unique_ptr<QProcess>> calls;
    for (int i = 0; i < 20; ++i) {
        calls.push_back(std::make_unique<QProcess>());
        calls.back()->start(GDBUS, {"call", "--session", "--timeout", "120", "--dest", kName, "--object-path", kFactoryPath,
                                    "--method", "Pellomarch.ClassFactory.CreateInstance"});
    }
    QSet<QString> servers;
    for (auto& call : calls) {
        ASSERT_TRUE(call->waitForFinished(150000));
        const QString reply = QString::fromUtf8(call->readAllStandardOutput());
        EXPECT_EQ(call->exitCode(), 0) << call->readAllStandardError().toStdString();
        EXPECT_TRUE(reply.contains("objectpath '/Pellomarch/Document/")) << reply.toStdString();
        servers.insert(reply.section('\'', 3, 3));
    }
    EXPECT_EQ(servers.size(), 20);
}

// A request addressed to a copy that has served its one client, as a request still on its way when
// the name went is: a copy started for it answers, with no activation file to help.
TEST_F(Automation, ARequestToAServedCopyIsHandedToANewCopy)
{
    Start({"/Automation"});
    const Instance first = CreateInstance();
    ASSERT_FALSE(first.server.isEmpty());
    const Instance handed = CreateInstance(first.server);
    ASSERT_FALSE(handed.server.isEmpty());
    EXPECT_NE(handed.server, first.server);
    EXPECT_TRUE(Works(Bus(), handed));

    // The copy that handed it on is free to end before the one it started.
    EXPECT_EQ(Release(Bus(), first).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(Ends());
    EXPECT_TRUE(HasOwner(handed.server));
    EXPECT_EQ(Release(Bus(), handed).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitFor([&] { return !HasOwner(handed.server); }));
}

// A bus of the test's own, killed under a copy that holds a client's document and one that waits.
TEST_F(Automation, CopiesEndWhenTheirBusGoes)
{
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForReadyRead(30000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("doomed"));
    ASSERT_TRUE(bus.isConnected());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    QProcess copies[2];
    for (QProcess& copy : copies) {
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(PELLOMARCH_EXE, {"/Automation"});
        ASSERT_TRUE(WaitFor([&] { return bus.interface()->isServiceRegistered(kName).value(); }));
        if (&copy == &copies[0]) {
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(kName, kFactoryPath, kFactoryInterface, "CreateInstance"), QDBus::Block, 30000);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            ASSERT_TRUE(WaitFor([&] { return !bus.interface()->isServiceRegistered(kName).value(); }));
        }
    }
    daemon.kill();
    daemon.waitForFinished();
    for (QProcess& copy : copies) {
        EXPECT_TRUE(copy.waitForFinished(30000));
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        if (copy.state() != QProcess::NotRunning) {
            copy.kill();
            copy.waitForFinished();
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("doomed"));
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
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            std::fprintf(stderr, "%s is set: run in a world without a display (with-session-bus.sh)\n", name);
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
