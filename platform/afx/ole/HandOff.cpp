#include "afx/ole/HandOff.h"

#include "afx/ole/AfxOle.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

namespace afx::ole {

namespace {

constexpr char kEnvironment[] = "PELLOMARCH_HANDOFF";
constexpr char kInterface[] = "Pellomarch.HandOff";
constexpr char kClassNotAvailable[] = "Pellomarch.Error.ClassNotAvailable";
// From the start of a copy to its object, on a machine that may be busy starting many.
constexpr int kDeadlineMs = 90000;
constexpr int kCallTimeoutMs = 30000;

QString HandOffPath(const QString& path)
{
    return path + QStringLiteral("/HandOff");
}

// Unguessable, so that no other peer of the bus takes a request meant for the copy.
QString NewToken()
{
    QRandomGenerator* random = QRandomGenerator::system();
    return QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
}

} // namespace

HandOffs::HandOffs(QDBusConnection connection, QString busName, QString path)
    : m_connection(std::move(connection)), m_busName(std::move(busName)), m_path(std::move(path))
{
}

HandOffs::~HandOffs()
{
    for (const auto& [token, pending] : m_pending)
        m_connection.send(pending.request.createErrorReply(QString::fromLatin1(kClassNotAvailable),
                                                           QStringLiteral("The server is ending")));
    if (m_exported && QCoreApplication::instance())
        m_connection.unregisterObject(HandOffPath(m_path));
}

bool HandOffs::Export()
{
    if (!m_exported)
        m_exported = m_connection.registerObject(HandOffPath(m_path), this, QDBusConnection::ExportScriptableSlots);
    return m_exported;
}

void HandOffs::HandOn(const QDBusMessage& request)
{
    if (!Export()) {
        m_connection.send(request.createErrorReply(QString::fromLatin1(kClassNotAvailable),
                                                   QStringLiteral("The request cannot be handed on")));
        return;
    }
    const QString token = NewToken();
    QProcess copy;
    copy.setProgram(QCoreApplication::applicationFilePath());
    copy.setArguments({QStringLiteral("/Automation")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kEnvironment), m_busName + QLatin1Char(' ') + m_connection.baseService()
                                                              + QLatin1Char(' ') + token);
    copy.setProcessEnvironment(environment);
    // Detached: the copy outlives this one, whose own client may be done first.
    if (!copy.startDetached()) {
        m_connection.send(request.createErrorReply(QString::fromLatin1(kClassNotAvailable),
                                                   QStringLiteral("No copy of the server could be started")));
        return;
    }
    m_pending.emplace(token, Pending{request, {}, nullptr});
    AfxOleLockApp();
    QTimer::singleShot(kDeadlineMs, this, [this, token] { Fail(token, QStringLiteral("The server's copy did not answer")); });
}

QString HandOffs::Claim(const QString& token)
{
    auto found = m_pending.find(token);
    if (found == m_pending.end() || !found->second.copy.isEmpty()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("No such request"));
        return {};
    }
    Pending& pending = found->second;
    pending.copy = message().service();
    // A copy that ends before it delivers fails the request at once.
    pending.watcher = new QDBusServiceWatcher(pending.copy, m_connection, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(pending.watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this, token] { Fail(token, QStringLiteral("The server's copy ended")); });
    return pending.request.service();
}

void HandOffs::Deliver(const QString& token, const QDBusObjectPath& object)
{
    auto found = m_pending.find(token);
    if (found == m_pending.end() || found->second.copy != message().service()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("No such request"));
        return;
    }
    if (object.path() == QLatin1String("/")) {
        Fail(token, QStringLiteral("The object could not be created"));
        return;
    }
    const QString copy = found->second.copy;
    Finish(token, found->second.request.createReply({QVariant::fromValue(object), copy}));
}

void HandOffs::Fail(const QString& token, const QString& why)
{
    auto found = m_pending.find(token);
    if (found != m_pending.end())
        Finish(token, found->second.request.createErrorReply(QString::fromLatin1(kClassNotAvailable), why));
}

void HandOffs::Finish(const QString& token, const QDBusMessage& answer)
{
    auto found = m_pending.find(token);
    if (found == m_pending.end())
        return;
    // Not deleted at once: Finish may run in the watcher's own signal.
    if (found->second.watcher)
        found->second.watcher->deleteLater();
    m_pending.erase(found);
    m_connection.send(answer);
    // The last request this copy waited for may end it.
    AfxOleUnlockApp();
}

std::optional<HandedRequest> TakeHandedRequest(const QString& busName)
{
    const QStringList parts = QString::fromLocal8Bit(qgetenv(kEnvironment)).split(QLatin1Char(' '));
    if (parts.size() != 3 || parts.at(0) != busName)
        return std::nullopt;
    // Not for the copies this one starts in turn.
    qunsetenv(kEnvironment);
    return HandedRequest{parts.at(1), parts.at(2)};
}

std::optional<QString> ClaimHandedRequest(QDBusConnection& connection, const QString& path, const HandedRequest& request)
{
    QDBusMessage call = QDBusMessage::createMethodCall(request.spawner, HandOffPath(path), QString::fromLatin1(kInterface),
                                                       QStringLiteral("Claim"));
    call << request.token;
    const QDBusMessage reply = connection.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    return reply.arguments().at(0).toString();
}

bool DeliverHandedRequest(QDBusConnection& connection, const QString& path, const HandedRequest& request,
                          const QString& object)
{
    QDBusMessage call = QDBusMessage::createMethodCall(request.spawner, HandOffPath(path), QString::fromLatin1(kInterface),
                                                       QStringLiteral("Deliver"));
    call << request.token << QVariant::fromValue(QDBusObjectPath(object.isEmpty() ? QStringLiteral("/") : object));
    return connection.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace afx::ole
