#pragma once

// The few WinRT and shell interfaces a toast needs, declared by hand: Debian's
// mingw-w64 ships roapi.h, winstring.h and inspectable.h but neither
// windows.ui.notifications.h nor windows.data.xml.dom.h nor
// notificationactivationcallback.h.
//
// Each interface is a struct whose virtual functions stand in the order of the
// Windows SDK's declaration, which is the order of the vtable, after
// IInspectable's six slots (three of IUnknown, then GetIids,
// GetRuntimeClassName, GetTrustLevel; INotificationActivationCallback is
// plain COM and has IUnknown's three only). An interface declares its methods
// up to the last one Korvanta calls; the slots after it are never reached
// through these structs. Parameters that Korvanta never passes keep the
// SDK's shape as opaque pointers. The IIDs are the SDK's and are checked
// against its text form by the Windows suite.

#include <windows.h>

#include <inspectable.h>
#include <winstring.h>

namespace korvanta::winrt {

// Windows.Data.Xml.Dom.XmlDocument: made with RoActivateInstance and only
// handed on, so none of its methods are declared.
struct IXmlDocument : IInspectable
{};

// Windows.Data.Xml.Dom.IXmlDocumentIO
struct IXmlDocumentIO : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// Windows.UI.Notifications.ToastNotification's default interface: only
// handed on (to Show and Hide).
struct IToastNotification : IInspectable
{};

// Tag and group: a toast shown under the tag of one that is still there
// replaces it, and the history removes toasts by them.
struct IToastNotification2 : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tag(HSTRING *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Group(HSTRING value) = 0;
};

struct IToastNotificationFactory : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument *content, IToastNotification **value) = 0;
};

struct IToastNotifier : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification *notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification *notification) = 0;
};

struct IToastNotificationHistory : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE RemoveGroup(HSTRING group) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGroupWithId(HSTRING group, HSTRING applicationId) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTagWithId(HSTRING tag, HSTRING group, HSTRING applicationId) = 0;
};

// The statics of Windows.UI.Notifications.ToastNotificationManager.
struct IToastNotificationManagerStatics : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier **result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId, IToastNotifier **result) = 0;
};

struct IToastNotificationManagerStatics2 : IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_History(IToastNotificationHistory **value) = 0;
};

// One value of an input element of a toast (a toast of Korvanta has none).
struct NOTIFICATION_USER_INPUT_DATA
{
    LPCWSTR Key;
    LPCWSTR Value;
};

// What Windows calls, through the application's registered COM class, when
// the user clicks a toast or one of its buttons: `invokedArgs` is the
// launch argument of the toast or the arguments of the button (null when the
// toast has none).
struct INotificationActivationCallback : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                               const NOTIFICATION_USER_INPUT_DATA *data, ULONG count) = 0;
};

} // namespace korvanta::winrt

// __uuidof() for each, so Microsoft::WRL::ComPtr<T>::As finds the IID.
__CRT_UUID_DECL(korvanta::winrt::IXmlDocument, 0xf7f3a506, 0x1e87, 0x42d6, 0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54,
                0x94)
__CRT_UUID_DECL(korvanta::winrt::IXmlDocumentIO, 0x6cd0e74e, 0xee65, 0x4489, 0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6,
                0x37)
__CRT_UUID_DECL(korvanta::winrt::IToastNotification, 0x997e2675, 0x059e, 0x4e60, 0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c,
                0x8b, 0x80)
__CRT_UUID_DECL(korvanta::winrt::IToastNotification2, 0x9dfb9fd1, 0x143a, 0x490e, 0x90, 0xbf, 0xb9, 0xfb, 0xa7, 0x13,
                0x2d, 0xe7)
__CRT_UUID_DECL(korvanta::winrt::IToastNotificationFactory, 0x04124b20, 0x82c6, 0x4229, 0xb1, 0x09, 0xfd, 0x9e, 0xd4,
                0x66, 0x2b, 0x53)
__CRT_UUID_DECL(korvanta::winrt::IToastNotifier, 0x75927b93, 0x03f3, 0x41ec, 0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38,
                0xe7)
__CRT_UUID_DECL(korvanta::winrt::IToastNotificationHistory, 0x5caddc63, 0x01d3, 0x4c97, 0x98, 0x6f, 0x05, 0x33, 0x48,
                0x3f, 0xee, 0x14)
__CRT_UUID_DECL(korvanta::winrt::IToastNotificationManagerStatics, 0x50ac103f, 0xd235, 0x4598, 0xbb, 0xef, 0x98, 0xfe,
                0x4d, 0x1a, 0x3a, 0xd4)
__CRT_UUID_DECL(korvanta::winrt::IToastNotificationManagerStatics2, 0x7ab93c52, 0x0e48, 0x4750, 0xba, 0x9d, 0x1a, 0x41,
                0x13, 0x98, 0x18, 0x47)
__CRT_UUID_DECL(korvanta::winrt::INotificationActivationCallback, 0x53e31837, 0x6600, 0x4a81, 0x93, 0x95, 0x75, 0xcf,
                0xfe, 0x74, 0x6f, 0x94)

// What the compiler can check of the layout: each struct is one vtable
// pointer and nothing else, so a pointer to it is the COM interface pointer
// Windows hands over and takes. (The order of the slots it cannot check.)
namespace korvanta::winrt {
static_assert(sizeof(IXmlDocumentIO) == sizeof(void *));
static_assert(sizeof(IToastNotification2) == sizeof(void *));
static_assert(sizeof(IToastNotificationFactory) == sizeof(void *));
static_assert(sizeof(IToastNotifier) == sizeof(void *));
static_assert(sizeof(IToastNotificationHistory) == sizeof(void *));
static_assert(sizeof(IToastNotificationManagerStatics) == sizeof(void *));
static_assert(sizeof(IToastNotificationManagerStatics2) == sizeof(void *));
static_assert(sizeof(INotificationActivationCallback) == sizeof(void *));
static_assert(sizeof(NOTIFICATION_USER_INPUT_DATA) == 2 * sizeof(void *));
} // namespace korvanta::winrt
