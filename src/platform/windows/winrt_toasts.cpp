#include "platform/windows/winrt_toasts.h"

#include "desktop/platform_error.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/winrt_toast_api.h"

#include <QHash>

#include <roapi.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace korvanta {

namespace {

/// An HSTRING that is deleted with its owner.
class OwnedHString
{
public:
    explicit OwnedHString(const QString &text)
    {
        const std::wstring wide = text.toStdWString();
        check(WindowsCreateString(wide.c_str(), UINT32(wide.size()), &_value), "WindowsCreateString");
    }
    ~OwnedHString() { WindowsDeleteString(_value); }
    OwnedHString(const OwnedHString &) = delete;
    OwnedHString &operator=(const OwnedHString &) = delete;

    HSTRING get() const { return _value; }

    static void check(HRESULT result, const char *step)
    {
        if (FAILED(result))
            throw PlatformError(QStringLiteral("notifications"),
                                QLatin1String(step) + QStringLiteral(": ") + hresultText(result));
    }

private:
    HSTRING _value = nullptr;
};

void check(HRESULT result, const char *step)
{
    OwnedHString::check(result, step);
}

/// Every toast of the program is in one group, so a tag (the reminder's id)
/// names one toast.
const QString toastGroup = QStringLiteral("reminders");

} // namespace

struct WinRtToasts::Com
{
    QString appUserModelId;
    bool leaveRuntime = false;
    ComPtr<winrt::IToastNotifier> notifier;
    ComPtr<winrt::IToastNotificationFactory> factory;
    ComPtr<winrt::IToastNotificationHistory> history;
    /// The toasts shown in this run, for Hide.
    QHash<qint64, ComPtr<winrt::IToastNotification>> shown;
};

WinRtToasts::WinRtToasts(const QString &appUserModelId) : _com(std::make_unique<Com>())
{
    _com->appUserModelId = appUserModelId;
    // Qt's GUI thread is a single-threaded apartment already (OleInitialize);
    // joining it again only counts up, and a thread of the other kind keeps
    // its own.
    const HRESULT joined = RoInitialize(RO_INIT_SINGLETHREADED);
    if (FAILED(joined) && joined != RPC_E_CHANGED_MODE)
        check(joined, "RoInitialize");
    _com->leaveRuntime = SUCCEEDED(joined);
    try {
        const OwnedHString manager(QStringLiteral("Windows.UI.Notifications.ToastNotificationManager"));
        ComPtr<winrt::IToastNotificationManagerStatics> statics;
        check(RoGetActivationFactory(manager.get(), __uuidof(winrt::IToastNotificationManagerStatics), &statics),
              "RoGetActivationFactory(ToastNotificationManager)");
        const OwnedHString id(appUserModelId);
        check(statics->CreateToastNotifierWithId(id.get(), &_com->notifier), "CreateToastNotifierWithId");

        ComPtr<winrt::IToastNotificationManagerStatics2> statics2;
        check(statics.As(&statics2), "IToastNotificationManagerStatics2");
        check(statics2->get_History(&_com->history), "ToastNotificationManager.History");

        const OwnedHString toast(QStringLiteral("Windows.UI.Notifications.ToastNotification"));
        check(RoGetActivationFactory(toast.get(), __uuidof(winrt::IToastNotificationFactory), &_com->factory),
              "RoGetActivationFactory(ToastNotification)");
    } catch (...) {
        // The references go first, then the runtime they live in.
        const bool leaveRuntime = _com->leaveRuntime;
        _com.reset();
        if (leaveRuntime)
            RoUninitialize();
        throw;
    }
}

WinRtToasts::~WinRtToasts()
{
    const bool leaveRuntime = _com->leaveRuntime;
    _com.reset();
    if (leaveRuntime)
        RoUninitialize();
}

void WinRtToasts::show(qint64 id, const QString &toastXml)
{
    const OwnedHString documentClass(QStringLiteral("Windows.Data.Xml.Dom.XmlDocument"));
    ComPtr<IInspectable> instance;
    check(RoActivateInstance(documentClass.get(), &instance), "RoActivateInstance(XmlDocument)");
    ComPtr<winrt::IXmlDocumentIO> io;
    check(instance.As(&io), "IXmlDocumentIO");
    const OwnedHString xml(toastXml);
    check(io->LoadXml(xml.get()), "XmlDocument.LoadXml");
    ComPtr<winrt::IXmlDocument> document;
    check(instance.As(&document), "IXmlDocument");

    ComPtr<winrt::IToastNotification> toast;
    check(_com->factory->CreateToastNotification(document.Get(), &toast), "CreateToastNotification");
    ComPtr<winrt::IToastNotification2> tagged;
    check(toast.As(&tagged), "IToastNotification2");
    const OwnedHString tag(QString::number(id));
    const OwnedHString group(toastGroup);
    check(tagged->put_Tag(tag.get()), "ToastNotification.Tag");
    check(tagged->put_Group(group.get()), "ToastNotification.Group");

    check(_com->notifier->Show(toast.Get()), "ToastNotifier.Show");
    _com->shown.insert(id, toast);
}

void WinRtToasts::remove(qint64 id)
{
    // Hide reaches only a toast of this run; the history also finds one an
    // earlier run left in the notification centre, by its tag.
    bool hidden = false;
    if (const ComPtr<winrt::IToastNotification> toast = _com->shown.take(id))
        hidden = SUCCEEDED(_com->notifier->Hide(toast.Get()));
    const OwnedHString tag(QString::number(id));
    const OwnedHString group(toastGroup);
    const OwnedHString application(_com->appUserModelId);
    const HRESULT removed = _com->history->RemoveGroupedTagWithId(tag.get(), group.get(), application.get());
    // Either road taking the toast away is enough: one the user closed
    // already cannot be hidden, and it is gone, which is what was asked.
    if (FAILED(removed) && !hidden)
        check(removed, "ToastNotificationHistory.Remove");
}

} // namespace korvanta
