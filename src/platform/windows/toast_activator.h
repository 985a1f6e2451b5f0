#pragma once

#include "desktop/notification_service.h"

#include <QUuid>

#include <functional>
#include <memory>

namespace korvanta {

/// The COM class Windows calls when the user clicks one of the program's
/// toasts or a button on it (INotificationActivationCallback), registered
/// for this process under the activator CLSID of the toast registration.
///
/// A click hands over one argument text, the launch argument of the toast or
/// the arguments of the button; it is read with parseToastArgument into the
/// action id and the payload, and `onActivated` gets them on the UI thread,
/// whatever thread COM called on. A click that reaches the class after the
/// activator is gone is answered and dropped.
class ToastActivator
{
public:
    using Handler = std::function<void(const NotificationResponse &)>;

    /// Registers the class object of `clsid` (CoRegisterClassObject, local
    /// server, many uses). Throws PlatformError ("notifications") with the
    /// HRESULT's text when COM refuses. Needs a QCoreApplication.
    ToastActivator(const QUuid &clsid, Handler onActivated);
    /// Revokes the class object.
    ~ToastActivator();
    ToastActivator(const ToastActivator &) = delete;
    ToastActivator &operator=(const ToastActivator &) = delete;

    /// The activation's arguments as a response, as the activator reads them.
    static NotificationResponse response(const wchar_t *invokedArgs);

private:
    std::shared_ptr<Handler> _handler;
    unsigned long _cookie = 0;
    bool _leaveCom = false;
};

} // namespace korvanta
