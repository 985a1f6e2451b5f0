#include "platform/linux/portal_color_scheme.h"

#include "platform/linux/desktop_log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace korvanta {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

/// Read answers the value wrapped in a variant twice over (the portal's
/// method returns a variant holding the setting's variant); the change signal
/// wraps it once. Both are unwrapped to the number inside.
bool meansDark(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    const int type = value.metaType().id();
    if (type != QMetaType::UInt && type != QMetaType::Int)
        return false;
    return value.toUInt() == 1;
}

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection connection, std::chrono::milliseconds readTimeout)
    : _connection(std::move(connection))
{
    if (!_connection.isConnected()) {
        logDesktopFailureOnce(
            "portal-no-bus",
            QStringLiteral("No D-Bus session bus for the colour scheme: %1").arg(_connection.lastError().message()));
        return;
    }
    // The slot's parameter types are looked up by name in the meta-type
    // system; until QDBusVariant is registered there (QTBUG-108822) connect()
    // fails, no match is added and the bus never sends the signal.
    qRegisterMetaType<QDBusVariant>();
    // Any sender: naming the portal would make Qt look its owner up with a
    // blocking call, and a stray sender could only flip the colours.
    if (!_connection.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(onSettingChanged(QString, QString, QDBusVariant)))) {
        logDesktopFailureOnce("portal-subscribe-failed",
                              QStringLiteral("Cannot subscribe to the settings portal's SettingChanged: the colours "
                                             "will not follow the desktop's light/dark changes"));
    }

    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(_connection.asyncCall(read, int(readTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalColorScheme::onReadFinished);
}

bool PortalColorScheme::prefersDark() const
{
    return _dark;
}

void PortalColorScheme::setOnChanged(std::function<void()> onChanged)
{
    _onChanged = std::move(onChanged);
}

void PortalColorScheme::onReadFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    if (_changeAnnounced)
        return;
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logDesktopFailureOnce("portal-read-failed", QStringLiteral("The settings portal gave no colour scheme: %1 (%2)")
                                                        .arg(reply.errorMessage(), reply.errorName()));
        return;
    }
    apply(meansDark(reply.arguments().value(0)));
}

void PortalColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    _changeAnnounced = true;
    apply(meansDark(value.variant()));
}

void PortalColorScheme::apply(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    if (_onChanged) {
        const auto onChanged = _onChanged;
        onChanged();
    }
}

} // namespace korvanta
