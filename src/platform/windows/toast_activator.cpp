#include "platform/windows/toast_activator.h"

#include "desktop/platform_error.h"
#include "platform/windows/toast_xml.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/winrt_toast_api.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace korvanta {

namespace {

using Handler = ToastActivator::Handler;

/// Counts its references as COM wants and deletes itself at the last.
template <typename Interface> class ComObject : public Interface
{
public:
    virtual ~ComObject() = default;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(Interface))) {
            *object = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> _references{1};
};

class ActivationCallback final : public ComObject<winrt::INotificationActivationCallback>
{
public:
    explicit ActivationCallback(std::weak_ptr<Handler> handler) : _handler(std::move(handler)) {}

    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR invokedArgs, const winrt::NOTIFICATION_USER_INPUT_DATA *,
                                       ULONG) override
    {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return E_UNEXPECTED;
        // COM may call on one of its own threads, and the handler belongs to
        // the UI thread: the response travels there as a queued call, and is
        // dropped there if the activator went meanwhile.
        QMetaObject::invokeMethod(
            application,
            [handler = _handler, response = ToastActivator::response(invokedArgs)] {
                if (const std::shared_ptr<Handler> target = handler.lock())
                    (*target)(response);
            },
            Qt::QueuedConnection);
        return S_OK;
    }

private:
    std::weak_ptr<Handler> _handler;
};

class ActivatorFactory final : public ComObject<IClassFactory>
{
public:
    explicit ActivatorFactory(std::weak_ptr<Handler> handler) : _handler(std::move(handler)) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *callback = new (std::nothrow) ActivationCallback(_handler);
        if (!callback)
            return E_OUTOFMEMORY;
        const HRESULT result = callback->QueryInterface(iid, object);
        callback->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::weak_ptr<Handler> _handler;
};

} // namespace

NotificationResponse ToastActivator::response(const wchar_t *invokedArgs)
{
    return parseToastArgument(invokedArgs ? QString::fromWCharArray(invokedArgs) : QString());
}

ToastActivator::ToastActivator(const QUuid &clsid, Handler onActivated)
    : _handler(std::make_shared<Handler>(std::move(onActivated)))
{
    // The UI thread has joined COM already (Qt's OleInitialize); a thread that
    // has not joins a single-threaded apartment here, and one of the other
    // kind keeps its own.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _leaveCom = SUCCEEDED(joined);
    auto *factory = new ActivatorFactory(_handler);
    DWORD cookie = 0;
    const HRESULT registered = CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // COM holds its own reference while the class is registered.
    factory->Release();
    if (FAILED(registered)) {
        if (_leaveCom)
            CoUninitialize();
        throw PlatformError(QStringLiteral("notifications"),
                            QStringLiteral("CoRegisterClassObject: ") + hresultText(registered));
    }
    _cookie = cookie;
}

ToastActivator::~ToastActivator()
{
    CoRevokeClassObject(_cookie);
    _handler.reset();
    if (_leaveCom)
        CoUninitialize();
}

} // namespace korvanta
