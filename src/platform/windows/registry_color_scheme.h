#pragma once

#include "desktop/color_scheme.h"

#include <QObject>

#include <memory>
#include <optional>

class QWinEventNotifier;

namespace korvanta {

/// The user's app mode from the DWORD "AppsUseLightTheme" under
/// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize:
/// 0 asks for dark. The key is watched (RegNotifyChangeKeyValue), so a
/// change in the Windows settings is reported as it happens.
class RegistryColorScheme final : public QObject, public ColorSchemeSource
{
    Q_OBJECT

public:
    RegistryColorScheme();
    ~RegistryColorScheme() override;

    bool prefersDark() const override;
    void setOnChanged(std::function<void()> onChanged) override;

    /// The value as it is now; nothing when it is absent or unreadable.
    static std::optional<unsigned long> appsUseLightTheme();

private:
    void watch();

    void *_key = nullptr;
    void *_event = nullptr;
    QWinEventNotifier *_notifier = nullptr;
    bool _dark = false;
    std::function<void()> _onChanged;
};

} // namespace korvanta
