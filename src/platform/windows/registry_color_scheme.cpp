#include "platform/windows/registry_color_scheme.h"

#include <QWinEventNotifier>

#include <windows.h>

namespace korvanta {

namespace {

constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

} // namespace

std::optional<unsigned long> RegistryColorScheme::appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

RegistryColorScheme::RegistryColorScheme() : _dark(appsUseLightTheme() == 0UL)
{
    HKEY key = nullptr;
    // The key may not exist yet (a fresh profile): then there is nothing to
    // watch and the preference stays light.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, KEY_NOTIFY | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    _key = key;
    _event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    _notifier = new QWinEventNotifier(_event, this);
    connect(_notifier, &QWinEventNotifier::activated, this, [this] {
        const bool dark = appsUseLightTheme() == 0UL;
        watch();
        if (dark != _dark) {
            _dark = dark;
            if (_onChanged)
                _onChanged();
        }
    });
    watch();
}

RegistryColorScheme::~RegistryColorScheme()
{
    delete _notifier;
    if (_key)
        RegCloseKey(static_cast<HKEY>(_key));
    if (_event)
        CloseHandle(_event);
}

void RegistryColorScheme::watch()
{
    // The notification is one-shot: asked for again after every change.
    RegNotifyChangeKeyValue(static_cast<HKEY>(_key), FALSE, REG_NOTIFY_CHANGE_LAST_SET, _event, TRUE);
}

bool RegistryColorScheme::prefersDark() const
{
    return _dark;
}

void RegistryColorScheme::setOnChanged(std::function<void()> onChanged)
{
    _onChanged = std::move(onChanged);
}

} // namespace korvanta
