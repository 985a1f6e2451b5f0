#pragma once

// A python3-dbusmock process on the test program's private session bus
// (support/with-session-bus): it owns a bus name until it is destroyed, logs
// the calls it receives and emits signals on request.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta::testing {

class DbusMock
{
public:
    /// Starts `/usr/bin/python3 -m dbusmock` with `arguments` and waits until
    /// it owns `busName`; null (with a test failure) when it does not.
    static std::unique_ptr<DbusMock> start(const QString &busName, const QString &objectPath, QStringList arguments)
    {
        auto mock = std::unique_ptr<DbusMock>(new DbusMock(busName, objectPath));
        // Debian's interpreter by path: python3-dbusmock belongs to it, and
        // another python3 may come first on PATH.
        mock->_process.start(QStringLiteral("/usr/bin/python3"),
                             QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        if (!mock->_process.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start dbusmock: " << mock->_process.errorString().toStdString();
            return nullptr;
        }
        const bool owned =
            QTest::qWaitFor([&] { return mock->_process.state() != QProcess::Running || mock->owned(); }, 15000);
        if (!owned || !mock->owned()) {
            ADD_FAILURE() << "dbusmock did not take " << busName.toStdString() << ": "
                          << mock->_process.readAllStandardError().toStdString();
            return nullptr;
        }
        return mock;
    }

    /// A mock of a notification server with these capabilities.
    static std::unique_ptr<DbusMock> notificationDaemon(const QString &capabilities)
    {
        return start(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                     {QStringLiteral("--template"), QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                      QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities)});
    }

    ~DbusMock()
    {
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
        // The bus lets the name go a moment after the process has gone; the
        // next test must not find it still taken.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !owned(); }, 5000)) << _busName.toStdString() << " still taken";
    }

    /// Calls a method of the mock's control interface on its main object.
    QDBusMessage control(const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(_busName, _objectPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        message.setArguments(arguments);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    /// Adds (or replaces) a method; `code` is Python run on every call.
    void addMethod(const QString &interface, const QString &name, const QString &inSignature,
                   const QString &outSignature, const QString &code) const
    {
        control(QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code});
    }

    void emitSignal(const QString &interface, const QString &name, const QString &signature,
                    const QVariantList &arguments) const
    {
        control(QStringLiteral("EmitSignal"), {interface, name, signature, arguments});
    }

    /// The arguments of every call of `method` so far, oldest first.
    QList<QVariantList> calls(const QString &method) const
    {
        const QDBusMessage reply = control(QStringLiteral("GetMethodCalls"), {method});
        QList<QVariantList> found;
        if (reply.arguments().isEmpty())
            return found;
        const QDBusArgument rows = reply.arguments().constFirst().value<QDBusArgument>();
        rows.beginArray();
        while (!rows.atEnd()) {
            qulonglong timestamp = 0;
            QVariantList arguments;
            rows.beginStructure();
            rows >> timestamp >> arguments;
            rows.endStructure();
            found.append(arguments);
        }
        rows.endArray();
        return found;
    }

private:
    DbusMock(QString busName, QString objectPath) : _busName(std::move(busName)), _objectPath(std::move(objectPath))
    {
        _process.setProcessChannelMode(QProcess::SeparateChannels);
    }

    bool owned() const { return QDBusConnection::sessionBus().interface()->isServiceRegistered(_busName).value(); }

    QString _busName;
    QString _objectPath;
    QProcess _process;
};

} // namespace korvanta::testing
