#pragma once

#include <QString>

#include <memory>

namespace korvanta {

/// Toasts through the WinRT notification API: shows a toast document under a
/// reminder's id and takes it away again. Every WinRT call's result is
/// checked; the first that fails throws PlatformError ("notifications")
/// naming the step and the system's text for the HRESULT.
///
/// The application user model id must be registered for the toasts to
/// appear (ToastRegistration); clicks reach the program through its
/// activator (ToastActivator), not through this class.
class WinRtToasts
{
public:
    /// Joins the Windows Runtime on this thread and makes the notifier of
    /// `appUserModelId`. Throws where the toast service cannot be had (a
    /// Windows before 10, wine: "class not registered").
    explicit WinRtToasts(const QString &appUserModelId);
    ~WinRtToasts();
    WinRtToasts(const WinRtToasts &) = delete;
    WinRtToasts &operator=(const WinRtToasts &) = delete;

    /// Shows `toastXml` as the toast of `id`; one still there under the same
    /// id (from this run or an earlier one) is replaced.
    void show(qint64 id, const QString &toastXml);
    /// Takes the toast of `id` off the screen and out of the notification
    /// centre; nothing when there is none.
    void remove(qint64 id);

private:
    struct Com;
    std::unique_ptr<Com> _com;
};

} // namespace korvanta
