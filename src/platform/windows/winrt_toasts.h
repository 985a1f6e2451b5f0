#pragma once

#include <QString>

#include <memory>

namespace korvanta {

/// What shows and withdraws the toast documents of reminders, by id.
class ToastDisplay
{
public:
    virtual ~ToastDisplay() = default;
    /// Shows `toastXml` as the toast of `id`, replacing one still there under
    /// the same id. Throws when it cannot.
    virtual void show(qint64 id, const QString &toastXml) = 0;
    /// Takes the toast of `id` away; nothing when there is none.
    virtual void remove(qint64 id) = 0;
};

/// Toasts through the WinRT notification API: shows a toast document under a
/// reminder's id and takes it away again. Every WinRT call's result is
/// checked; the first that fails throws PlatformError ("notifications")
/// naming the step and the system's text for the HRESULT.
///
/// The application user model id must be registered for the toasts to
/// appear (ToastRegistration); clicks reach the program through its
/// activator (ToastActivator), not through this class.
class WinRtToasts final : public ToastDisplay
{
public:
    /// Joins the Windows Runtime on this thread and makes the notifier of
    /// `appUserModelId`. Throws where the toast service cannot be had (a
    /// Windows before 10, wine: "class not registered").
    explicit WinRtToasts(const QString &appUserModelId);
    ~WinRtToasts() override;
    WinRtToasts(const WinRtToasts &) = delete;
    WinRtToasts &operator=(const WinRtToasts &) = delete;

    /// Shows `toastXml` as the toast of `id`; one still there under the same
    /// id (from this run or an earlier one) is replaced.
    void show(qint64 id, const QString &toastXml) override;
    /// Takes the toast of `id` off the screen and out of the notification
    /// centre; nothing when there is none.
    void remove(qint64 id) override;

private:
    struct Com;
    std::unique_ptr<Com> _com;
};

} // namespace korvanta
