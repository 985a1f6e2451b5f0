#pragma once

#include <QAbstractNativeEventFilter>

class QWindow;

namespace korvanta {

/// The title bar of the program's window follows the Windows app mode: dark
/// (DWMWA_USE_IMMERSIVE_DARK_MODE through DwmSetWindowAttribute) exactly when
/// the DWORD "AppsUseLightTheme" under HKEY_CURRENT_USER\Software\Microsoft\
/// Windows\CurrentVersion\Themes\Personalize is 0; left as it is when the
/// value cannot be read. A later change of the system's colours applies it
/// again.
class TitleBarTheme final : public QAbstractNativeEventFilter
{
public:
    /// Applies the theme to `window` now (making its native window) and
    /// again after every change of the system's colours, while it lives.
    static void follow(QWindow *window);

    /// Applies the theme to the native window `hwnd`; false when the value
    /// cannot be read and nothing was changed.
    static bool apply(void *hwnd);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
};

} // namespace korvanta
