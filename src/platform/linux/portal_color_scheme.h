#pragma once

#include "desktop/color_scheme.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace korvanta {

/// The desktop's colour scheme from the freedesktop settings portal
/// ("color-scheme" under "org.freedesktop.appearance"): 1 asks for dark, 0
/// (no preference) and 2 for light.
///
/// The portal is read once, asynchronously and within the read time-out, when
/// the object is made; until its answer arrives, and for good when no portal
/// answers, the preference is light. The answer and every later change the
/// portal announces call the change callback when they change the preference.
class PortalColorScheme final : public QObject, public ColorSchemeSource
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultReadTimeout{3000};

    explicit PortalColorScheme(QDBusConnection connection = QDBusConnection::sessionBus(),
                               std::chrono::milliseconds readTimeout = defaultReadTimeout);

    bool prefersDark() const override;
    void setOnChanged(std::function<void()> onChanged) override;

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void onReadFinished(QDBusPendingCallWatcher *watcher);
    void apply(bool dark);

    QDBusConnection _connection;
    bool _dark = false;
    /// Set by the first announced change, which is newer than any answer to
    /// the initial read still on its way.
    bool _changeAnnounced = false;
    std::function<void()> _onChanged;
};

} // namespace korvanta
