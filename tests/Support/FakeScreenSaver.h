/*
 * Answers Inhibit and UnInhibit on a test's bus by handling the raw messages itself. Each Inhibit
 * gets a fresh cookie that stays in the held set until an UnInhibit names it, so a test can
 * compare what is still held with the log of calls.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSet>
#include <QStringList>

// The desktop's screen-saver service as a test holds it: it grants inhibits, forgets released
// ones, and notes every call ("Inhibit" or "UnInhibit <cookie>").
class FakeScreenSaver : public QDBusVirtualObject
{
public:
    // Serves on the connection (a private bus's, never the desktop's).
    bool serve(QDBusConnection bus)
    {
        // The object goes up before the name is claimed, so whoever sees the name finds the object
        // there. If the object cannot be registered, the name is not requested.
        return bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this)
            && bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }

    QStringList calls;
    QSet<uint> held;
    QStringList reasons;

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.ScreenSaver\">"
                              "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
                              "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false leaves the message unhandled, and Qt then answers the caller with an
        // error.
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        const QList<QVariant> arguments = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && arguments.size() == 2) {
            // Counted up before use, so the first cookie is 41 and the next 42; none is handed out
            // again after its release.
            const uint cookie = ++m_next;
            held.insert(cookie);
            reasons << arguments.at(1).toString();
            calls << QStringLiteral("Inhibit");
            return connection.send(message.createReply(QVariant::fromValue(cookie)));
        }
        if (message.member() == QLatin1String("UnInhibit") && arguments.size() == 1) {
            const uint cookie = arguments.at(0).toUInt();
            // A cookie that is not held changes nothing here, but the call is still noted and
            // answered.
            held.remove(cookie);
            calls << QStringLiteral("UnInhibit %1").arg(cookie);
            return connection.send(message.createReply());
        }
        return false;
    }

private:
    uint m_next = 40;
};
