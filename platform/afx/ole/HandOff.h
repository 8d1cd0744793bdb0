#pragma once

// A request that reaches a single-use class object after it served its one client goes to a copy of
// the program started for that request alone. Private to ole/.
//
// The copy learns of it from its environment, PELLOMARCH_HANDOFF="<bus name> <spawner> <token>", and
// calls the spawner on /<ProgID path>/HandOff, interface Pellomarch.HandOff:
//   Claim(s token) -> s client     the client whose request the copy serves
//   Deliver(s token, o object)     the object it made for that client ("/" when it made none)
// The spawner then answers the request with that object and the copy's unique name. A token is
// claimed once, and delivered only by the copy that claimed it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

class QDBusServiceWatcher;

namespace afx::ole {

class HandOffs : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Pellomarch.HandOff")

public:
    HandOffs(QDBusConnection connection, QString busName, QString path);
    ~HandOffs() override;

    HandOffs(const HandOffs&) = delete;
    HandOffs& operator=(const HandOffs&) = delete;

    bool Export();
    // Answers request later, with the object of a copy started for it. The program stays until then.
    void HandOn(const QDBusMessage& request);

public Q_SLOTS:
    Q_SCRIPTABLE QString Claim(const QString& token);
    Q_SCRIPTABLE void Deliver(const QString& token, const QDBusObjectPath& object);

private:
    struct Pending {
        QDBusMessage request;
        QString copy; // the copy's unique name, once it claimed
        QDBusServiceWatcher* watcher = nullptr;
    };

    void Finish(const QString& token, const QDBusMessage& answer);
    void Fail(const QString& token, const QString& why);

    QDBusConnection m_connection;
    QString m_busName;
    QString m_path;
    bool m_exported = false;
    std::map<QString, Pending> m_pending;
};

// The request this copy was started for, when it was started for one of busName. Read once.
struct HandedRequest {
    QString spawner;
    QString token;
};
std::optional<HandedRequest> TakeHandedRequest(const QString& busName);

// The copy's side: the client it is to serve (nullopt when the spawner no longer knows the request),
// and handing back the object made for it (false when the spawner did not take it).
std::optional<QString> ClaimHandedRequest(QDBusConnection& connection, const QString& path, const HandedRequest& request);
bool DeliverHandedRequest(QDBusConnection& connection, const QString& path, const HandedRequest& request,
                          const QString& object);

} // namespace afx::ole
