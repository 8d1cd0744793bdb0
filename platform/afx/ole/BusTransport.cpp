#include "afx/ole/BusTransport.h"

#include "afx/app/CWinApp.h"
#include "afx/cmd/CCmdTarget.h"
#include "afx/ole/AfxOle.h"
#include "afx/ole/HandOff.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace afx::ole {

namespace {

constexpr char kNoInterface[] = "Pellomarch.Error.NoInterface";
constexpr char kUnknownName[] = "Pellomarch.Error.UnknownName";
constexpr char kClassNotAvailable[] = "Pellomarch.Error.ClassNotAvailable";

bool s_onBus = false;

QString PathOf(const QString& busName)
{
    return QLatin1Char('/') + QString(busName).replace(QLatin1Char('.'), QLatin1Char('/'));
}

bool ParseGuid(const QString& text, GUID& guid)
{
    const QByteArray bytes = text.toLatin1();
    unsigned d1 = 0, d2 = 0, d3 = 0, d4[8] = {};
    int consumed = 0;
    if (std::sscanf(bytes.constData(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &d4[0], &d4[1],
                    &d4[2], &d4[3], &d4[4], &d4[5], &d4[6], &d4[7], &consumed) != 11
        || consumed != bytes.size() || bytes.size() != 38)
        return false;
    guid.Data1 = d1;
    guid.Data2 = static_cast<std::uint16_t>(d2);
    guid.Data3 = static_cast<std::uint16_t>(d3);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<std::uint8_t>(d4[i]);
    return true;
}

// The bus going (its daemon ended) takes every client with it, and no new one can come.
class BusWatch : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void Ended()
    {
        std::fputs("Pellomarch: the session bus has gone\n", stderr);
        if (!AfxOleGetUserCtrl())
            AfxPostQuitMessage(1);
    }
};

void WatchForTheBusEnding(QDBusConnection& connection)
{
    static QPointer<BusWatch> s_watch;
    if (s_watch)
        return;
    s_watch = new BusWatch;
    s_watch->setParent(QCoreApplication::instance());
    connection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                       QStringLiteral("Disconnected"), s_watch, SLOT(Ended()));
}

} // namespace

// The object a client holds: one reference on its target, dropped by Release or by the client
// leaving the bus.
class DispatchObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Pellomarch.Dispatch")
    Q_CLASSINFO("D-Bus Introspection",
                "<interface name=\"Pellomarch.Dispatch\">"
                "<method name=\"Release\"/>"
                "<method name=\"QueryInterface\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"object\" type=\"o\" direction=\"out\"/></method>"
                "<method name=\"GetIDsOfNames\"><arg name=\"names\" type=\"as\" direction=\"in\"/>"
                "<arg name=\"ids\" type=\"ai\" direction=\"out\"/></method>"
                "</interface>")

public:
    DispatchObject(CCmdTarget* target, QDBusConnection connection, QString path, QString client)
        : m_target(target), m_connection(std::move(connection)), m_path(std::move(path)), m_client(std::move(client)),
          m_watcher(m_client, m_connection, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DispatchObject::Drop);
        s_objects.push_back(this);
    }

    ~DispatchObject() override
    {
        std::erase(s_objects, this);
        if (m_exported)
            m_connection.unregisterObject(m_path);
    }

    bool Export()
    {
        m_exported = m_connection.registerObject(m_path, this, QDBusConnection::ExportScriptableSlots);
        // A client that left before the watcher was in place would hold the object for ever.
        if (m_exported && !m_connection.interface()->isServiceRegistered(m_client).value())
            Drop();
        return m_exported;
    }

    const QString& path() const { return m_path; }

    // Queued, and outside this object's own calls: the reply goes first, and the release may end
    // the program.
    void Drop()
    {
        if (m_dropping)
            return;
        m_dropping = true;
        QPointer<DispatchObject> self(this);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (!self)
                return;
            CCmdTarget* target = self->m_target;
            delete self.data();
            target->OnFinalRelease();
        }, Qt::QueuedConnection);
    }

    static void DeleteAll()
    {
        while (!s_objects.empty())
            delete s_objects.back();
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Release()
    {
        // The object path is no secret on a shared bus: only its creator may end the object.
        if (message().service() != m_client) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the client that created the object can release it"));
            return;
        }
        Drop();
    }

    Q_SCRIPTABLE QDBusObjectPath QueryInterface(const QString& iid)
    {
        GUID guid{};
        if (!ParseGuid(iid, guid) || !FindInterfacePart(m_target->GetInterfaceMap(), guid)) {
            sendErrorReply(QString::fromLatin1(kNoInterface), QStringLiteral("No such interface: %1").arg(iid));
            return {};
        }
        return QDBusObjectPath(m_path);
    }

    Q_SCRIPTABLE QList<int> GetIDsOfNames(const QStringList& names)
    {
        QList<int> ids;
        for (const QString& name : names) {
            const AFX_DISPMAP_ENTRY* entry = FindDispatchEntry(m_target->GetDispatchMap(), name.toUtf8().constData());
            if (!entry) {
                sendErrorReply(QString::fromLatin1(kUnknownName), QStringLiteral("Unknown name: %1").arg(name));
                return {};
            }
            ids.append(static_cast<int>(entry->lDispID));
        }
        return ids;
    }

private:
    static inline std::vector<DispatchObject*> s_objects;

    CCmdTarget* m_target;
    QDBusConnection m_connection;
    QString m_path;
    QString m_client;
    QDBusServiceWatcher m_watcher;
    bool m_exported = false;
    bool m_dropping = false;
};

class ClassObject::Adaptor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Pellomarch.ClassFactory")
    Q_CLASSINFO("D-Bus Introspection",
                "<interface name=\"Pellomarch.ClassFactory\">"
                "<method name=\"CreateInstance\"><arg name=\"object\" type=\"o\" direction=\"out\"/>"
                "<arg name=\"server\" type=\"s\" direction=\"out\"/></method>"
                "</interface>")

public:
    Adaptor(COleObjectFactory& factory, bool singleUse, QDBusConnection connection, QString busName)
        : m_factory(factory), m_singleUse(singleUse), m_connection(std::move(connection)),
          m_busName(std::move(busName)), m_path(PathOf(m_busName)), m_handOffs(m_connection, m_busName, m_path)
    {
    }

    ~Adaptor() override
    {
        if (!QCoreApplication::instance())
            return;
        if (m_exported)
            m_connection.unregisterObject(m_path + QStringLiteral("/ClassFactory"));
        ReleaseName();
    }

    bool Export()
    {
        m_exported = m_connection.registerObject(m_path + QStringLiteral("/ClassFactory"), this,
                                                 QDBusConnection::ExportScriptableSlots);
        if (!m_exported)
            return false;
        // Started for one request that another copy received: serve that, and never take the name.
        if (std::optional<HandedRequest> handed = TakeHandedRequest(m_busName)) {
            m_served = true;
            AfxOleLockApp();
            QMetaObject::invokeMethod(this, [this, request = *handed] { ServeHandedRequest(request); },
                                      Qt::QueuedConnection);
            return true;
        }
        // Queued behind a copy that owns the name and has not served yet, as class objects of
        // several copies wait side by side.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
            m_busName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
        m_named = reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceNotRegistered;
        return m_named;
    }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath CreateInstance(QString& server)
    {
        // Single use: every later request, whether it was on its way here before the name went or
        // addressed to this copy itself, gets a copy of the program of its own.
        if (m_served) {
            setDelayedReply(true);
            m_handOffs.HandOn(message());
            return {};
        }
        if (m_singleUse) {
            m_served = true;
            // Before the object exists, and so before the reply: the client's next request already
            // finds the name free, and the bus starts a new copy for it.
            ReleaseName();
        }
        // Held over the creation, so that a single-use copy whose one object could not be made ends.
        if (m_singleUse)
            AfxOleLockApp();
        QString error;
        DispatchObject* object = MakeObject(message().service(), error);
        if (object) {
            server = m_connection.baseService();
        } else {
            sendErrorReply(QString::fromLatin1(kClassNotAvailable), error);
        }
        const QDBusObjectPath path(object ? object->path() : QStringLiteral("/"));
        if (m_singleUse)
            AfxOleUnlockApp();
        return path;
    }

private:
    // An object for client, or nullptr with the reason in error.
    DispatchObject* MakeObject(const QString& client, QString& error)
    {
        CCmdTarget* target = m_factory.OnCreateObject();
        if (!target) {
            error = QStringLiteral("The object could not be created");
            return nullptr;
        }
        auto* object = new DispatchObject(target, m_connection, m_path + QLatin1Char('/') + QString::number(++m_objects),
                                          client);
        if (!object->Export()) {
            delete object;
            target->OnFinalRelease();
            error = QStringLiteral("The object could not be exported");
            return nullptr;
        }
        return object;
    }

    void ServeHandedRequest(const HandedRequest& request)
    {
        if (std::optional<QString> client = ClaimHandedRequest(m_connection, m_path, request)) {
            QString error;
            DispatchObject* object = MakeObject(*client, error);
            if (!DeliverHandedRequest(m_connection, m_path, request, object ? object->path() : QString()) && object)
                object->Drop();
        }
        // Taken in Export; with no object made or kept, this ends the copy.
        AfxOleUnlockApp();
    }

    void ReleaseName()
    {
        if (m_named)
            m_connection.interface()->unregisterService(m_busName);
        m_named = false;
    }

    COleObjectFactory& m_factory;
    bool m_singleUse;
    QDBusConnection m_connection;
    QString m_busName;
    QString m_path;
    HandOffs m_handOffs;
    int m_objects = 0;
    bool m_exported = false;
    bool m_named = false;
    bool m_served = false;
};

ClassObject::ClassObject(COleObjectFactory& factory)
    : m_factory(factory)
{
}

ClassObject::~ClassObject()
{
    delete m_adaptor;
}

bool ClassObject::Register(const CString& busName)
{
    if (m_adaptor)
        return true;
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        std::fprintf(stderr, "Pellomarch: automation needs the session bus, which cannot be reached (%s)\n",
                     qPrintable(connection.lastError().message()));
        return false;
    }
    // Added after the bus connection exists, so it runs before the bus library's own clean-up.
    static bool s_cleanupAdded = false;
    if (!s_cleanupAdded) {
        qAddPostRoutine(&AfxOleTerm);
        s_cleanupAdded = true;
    }
    s_onBus = true;
    WatchForTheBusEnding(connection);
    m_adaptor = new Adaptor(m_factory, m_factory.m_bMultiInstance != FALSE, connection,
                            QString::fromUtf8(static_cast<LPCTSTR>(busName)));
    if (!m_adaptor->Export()) {
        std::fprintf(stderr, "Pellomarch: cannot offer %s on the session bus (%s)\n", static_cast<LPCTSTR>(busName),
                     qPrintable(connection.lastError().message()));
        delete m_adaptor;
        m_adaptor = nullptr;
        return false;
    }
    return true;
}

void ReleaseAllObjects()
{
    DispatchObject::DeleteAll();
    // A program that never offered a class object has nothing on the bus, nor a connection to it.
    if (!s_onBus)
        return;
    QDBusConnection connection = QDBusConnection::sessionBus();
    // A blocking round trip: messages leave in order, so every reply queued before is sent.
    if (connection.isConnected())
        connection.interface()->call(QStringLiteral("GetId"));
}

} // namespace afx::ole

#include "BusTransport.moc"
