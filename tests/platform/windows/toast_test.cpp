// Toasts on Windows, as far as they run without the toast service itself
// (wine has none): the hand-made interface ids, the per-user registration in
// the real registry, the COM activator answering CoCreateInstance and routing
// a click to the UI thread, COM's start flag, and the balloon road where
// toasts cannot be had. Showing and withdrawing a toast needs Windows itself.
#include "desktop/launch_options.h"
#include "desktop/platform_error.h"
#include "platform/windows/toast_activator.h"
#include "platform/windows/toast_registration.h"
#include "platform/windows/toast_xml.h"
#include "platform/windows/windows_notification_service.h"
#include "platform/windows/windows_tray.h"
#include "platform/windows/winrt_toast_api.h"
#include "platform/windows/winrt_toasts.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace korvanta {
namespace {

using testing::await;

TEST(WinRtDeclarations, InterfaceIdsAreTheWindowsSdks)
{
    // As the SDK's headers write them, so a slipped digit in the structs shows.
    const struct
    {
        const char *name;
        IID declared;
        const char *sdk;
    } cases[] = {
        {"IXmlDocument", __uuidof(winrt::IXmlDocument), "F7F3A506-1E87-42D6-BCFB-B8C809FA5494"},
        {"IXmlDocumentIO", __uuidof(winrt::IXmlDocumentIO), "6CD0E74E-EE65-4489-9EBF-CA43E87BA637"},
        {"IToastNotification", __uuidof(winrt::IToastNotification), "997E2675-059E-4E60-8B06-1760917C8B80"},
        {"IToastNotification2", __uuidof(winrt::IToastNotification2), "9DFB9FD1-143A-490E-90BF-B9FBA7132DE7"},
        {"IToastNotificationFactory", __uuidof(winrt::IToastNotificationFactory),
         "04124B20-82C6-4229-B109-FD9ED4662B53"},
        {"IToastNotifier", __uuidof(winrt::IToastNotifier), "75927B93-03F3-41EC-91D3-6E5BAC1B38E7"},
        {"IToastNotificationHistory", __uuidof(winrt::IToastNotificationHistory),
         "5CADDC63-01D3-4C97-986F-0533483FEE14"},
        {"IToastNotificationManagerStatics", __uuidof(winrt::IToastNotificationManagerStatics),
         "50AC103F-D235-4598-BBEF-98FE4D1A3AD4"},
        {"IToastNotificationManagerStatics2", __uuidof(winrt::IToastNotificationManagerStatics2),
         "7AB93C52-0E48-4750-BA9D-1A4113981847"},
        {"INotificationActivationCallback", __uuidof(winrt::INotificationActivationCallback),
         "53E31837-6600-4A81-9395-75CFFE746F94"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QUuid(c.declared), QUuid(QLatin1String(c.sdk))) << c.name;
}

/// A value under HKEY_CURRENT_USER as Windows reads it; nullopt when missing.
std::optional<QString> registryString(const QString &key, const wchar_t *name)
{
    wchar_t data[2048];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key.toStdWString().c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(data);
}

void deleteTree(const QString &key)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, key.toStdWString().c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key.toStdWString().c_str());
}

/// A registration of its own (id and CLSID fresh per test), removed after.
class ToastRegistrationTest : public ::testing::Test
{
protected:
    const QString id = QStringLiteral("app.korvanta.Test") + QString::number(GetCurrentProcessId());
    const QUuid clsid = QUuid::createUuid();
    const QString clsidKey = QStringLiteral("Software\\Classes\\CLSID\\") + clsid.toString(QUuid::WithBraces).toUpper();
    const QString appKey = QStringLiteral("Software\\Classes\\AppUserModelId\\") + id;

    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        deleteTree(appKey);
        deleteTree(clsidKey);
    }
    ToastRegistration at(const QString &path) const
    {
        return ToastRegistration(id, clsid, QStringLiteral("Korvanta"), path);
    }
};

TEST_F(ToastRegistrationTest, WritesTheApplicationIdAndTheActivatorsServer)
{
    const QString path = QStringLiteral("C:\\Program Files\\Korvanta\\korvanta.exe");
    const ToastRegistration registration = at(path);
    EXPECT_EQ(registration.stored(), ToastRegistration::Entries{});
    EXPECT_TRUE(registration.apply());

    // Read back by the paths Windows looks under, not through the class.
    EXPECT_EQ(registryString(appKey, L"DisplayName"), QStringLiteral("Korvanta"));
    EXPECT_EQ(registryString(appKey, L"CustomActivator"), clsid.toString(QUuid::WithBraces).toUpper());
    const std::optional<QString> server = registryString(clsidKey + QStringLiteral("\\LocalServer32"), nullptr);
    ASSERT_TRUE(server.has_value());
    // COM starts the command line as it stands: the path with its space is
    // one argument.
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(server->toStdWString().c_str(), &count);
    ASSERT_EQ(count, 1) << server->toStdString();
    EXPECT_EQ(QString::fromWCharArray(arguments[0]), path);
    LocalFree(arguments);
    EXPECT_EQ(registration.stored(), registration.wanted());
}

TEST_F(ToastRegistrationTest, FollowsAMovedProgramAndLeavesAnUnchangedOneAlone)
{
    ASSERT_TRUE(at(QStringLiteral("C:\\Old\\korvanta.exe")).apply());
    EXPECT_FALSE(at(QStringLiteral("C:\\Old\\korvanta.exe")).apply()) << "the same registration again writes nothing";

    // A name changed by hand is put back, too.
    RegSetKeyValueW(HKEY_CURRENT_USER, appKey.toStdWString().c_str(), L"DisplayName", REG_SZ, L"Other",
                    sizeof(L"Other"));
    const ToastRegistration moved = at(QStringLiteral("D:\\Apps\\Korvanta\\korvanta.exe"));
    EXPECT_TRUE(moved.apply());
    EXPECT_EQ(registryString(clsidKey + QStringLiteral("\\LocalServer32"), nullptr),
              QStringLiteral("\"D:\\Apps\\Korvanta\\korvanta.exe\""));
    EXPECT_EQ(registryString(appKey, L"DisplayName"), QStringLiteral("Korvanta"));
}

TEST(ToastRegistration, KorvantasOwnIdentityIsFixed)
{
    const ToastRegistration own = ToastRegistration::forRunningProgram();
    EXPECT_EQ(own.appUserModelId(), QStringLiteral("app.korvanta.Korvanta"));
    EXPECT_EQ(own.activator(), QUuid(QStringLiteral("{5E48A768-35A1-4416-8DFD-E9D93A37390D}")));
    EXPECT_EQ(own.wanted().server, u'"' + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + u'"');
}

/// The test's own hold on COM, so that what it asks of COM after an
/// activator is gone is still answered by COM.
struct ComApartment
{
    ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { CoUninitialize(); }
};

/// Runs the event loop until `done` or five seconds have passed.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

ComPtr<winrt::INotificationActivationCallback> createActivator(const QUuid &clsid, HRESULT *result)
{
    ComPtr<winrt::INotificationActivationCallback> callback;
    *result = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(winrt::INotificationActivationCallback),
                               reinterpret_cast<void **>(callback.GetAddressOf()));
    return callback;
}

/// The arguments Windows hands the activator for a click on each element of
/// a toast: the toast's launch argument and each button's.
QStringList clickArguments(const QString &xml)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(xml));
    QStringList out{document.documentElement().attribute(QStringLiteral("launch"))};
    const QDomNodeList actions = document.elementsByTagName(QStringLiteral("action"));
    for (int i = 0; i < actions.size(); ++i)
        out << actions.at(i).toElement().attribute(QStringLiteral("arguments"));
    return out;
}

TEST(ToastActivator, AnswersCoCreateInstanceAndRoutesClicksToTheUiThread)
{
    const ComApartment com;
    const QUuid clsid = QUuid::createUuid();
    QList<NotificationResponse> responses;
    QList<bool> onUiThread;
    auto activator = std::make_unique<ToastActivator>(clsid, [&](const NotificationResponse &response) {
        responses << response;
        onUiThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
    });

    HRESULT created = E_FAIL;
    const ComPtr<winrt::INotificationActivationCallback> callback = createActivator(clsid, &created);
    ASSERT_TRUE(SUCCEEDED(created)) << std::hex << created;
    ASSERT_TRUE(callback);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IDispatch),
                               reinterpret_cast<void **>(dispatch.GetAddressOf())),
              E_NOINTERFACE)
        << "the class is an activation callback and nothing else";

    NotificationRequest request{.id = 42, .title = QStringLiteral("Call mom"), .payload = QStringLiteral("42")};
    request.buttons = {{QStringLiteral("Done"), QStringLiteral("ACTION_DONE")},
                       {QStringLiteral("+10 min"), QStringLiteral("ACTION_SNOOZE_10M")},
                       {QStringLiteral("+1 h"), QStringLiteral("ACTION_SNOOZE_1H")}};
    const QStringList clicks = clickArguments(toastXml(request));
    ASSERT_EQ(clicks.size(), 4);
    for (const QString &arguments : clicks)
        EXPECT_EQ(callback->Activate(L"app.korvanta.Korvanta", arguments.toStdWString().c_str(), nullptr, 0), S_OK);
    // A toast without a launch argument hands over null.
    EXPECT_EQ(callback->Activate(L"app.korvanta.Korvanta", nullptr, nullptr, 0), S_OK);

    EXPECT_TRUE(responses.isEmpty()) << "delivered through the event loop, not inside COM's call";
    ASSERT_TRUE(spinUntil([&] { return responses.size() == 5; }));
    const std::optional<QString> actions[] = {std::nullopt, QStringLiteral("ACTION_DONE"),
                                              QStringLiteral("ACTION_SNOOZE_10M"), QStringLiteral("ACTION_SNOOZE_1H")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(responses[i].actionId, actions[i]) << i;
        EXPECT_EQ(responses[i].payload, QStringLiteral("42")) << i;
    }
    EXPECT_FALSE(responses[4].actionId.has_value());
    EXPECT_EQ(responses[4].payload, QString()) << "no payload: the bridge only shows the window";
    EXPECT_EQ(onUiThread, QList<bool>(5, true));

    // Once the activator is gone, COM no longer finds the class, and a click
    // on an instance made before is answered and dropped.
    activator.reset();
    HRESULT again = S_OK;
    createActivator(clsid, &again);
    EXPECT_EQ(again, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(callback->Activate(L"app.korvanta.Korvanta", L"payload=7", nullptr, 0), S_OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(responses.size(), 5);
}

TEST(ToastLaunch, ComsStartFlagStartsInTheBackground)
{
    // COM starts the registered server with "-Embedding" for a click on a
    // toast while the program is not running; refusing it as an unknown
    // option would drop the click.
    for (const char *flag : {"-Embedding", "/Embedding", "-embedding"}) {
        const LaunchOptions options = LaunchOptions::fromArguments({"korvanta.exe", QLatin1String(flag)});
        EXPECT_TRUE(options.background) << flag;
        EXPECT_TRUE(options.unknown.isEmpty()) << flag;
        EXPECT_EQ(options.request(), LaunchRequest::stayHidden) << flag;
    }
}

QStringList loggedLines;

void recordLog(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QLatin1String(context.category) == QLatin1String("korvanta.desktop"))
        loggedLines << text;
}

// Under wine (and on a Windows without toasts) the toast service cannot be
// had: everything stays as it was, balloons with the buttons in the tray
// menu, said once in the log, and nothing registered for toasts that never
// come.
TEST(WindowsNotifications, WithoutTheToastServiceBalloonsAreTheRoad)
{
    QString reason;
    try {
        WinRtToasts probe(QStringLiteral("app.korvanta.Test"));
        GTEST_SKIP() << "this Windows has the toast service";
    } catch (const std::exception &error) {
        reason = QString::fromStdString(error.what());
    }
    EXPECT_TRUE(reason.startsWith(u"RoGetActivationFactory(ToastNotificationManager): ")) << reason.toStdString();

    const ComApartment com;
    const QString id = QStringLiteral("app.korvanta.Fallback") + QString::number(GetCurrentProcessId());
    const QUuid clsid = QUuid::createUuid();
    WindowsTrayService tray;
    WindowsNotificationService service(
        tray, ToastRegistration(id, clsid, QStringLiteral("Korvanta"), QStringLiteral("C:\\korvanta.exe")));
    loggedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    EXPECT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), [](const NotificationResponse &) {})));
    EXPECT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), [](const NotificationResponse &) {})));
    qInstallMessageHandler(previous);

    EXPECT_EQ(loggedLines, QStringList{"Windows notifications: tray balloons (no toast service: " + reason + ")"})
        << "said once, with the step that failed";
    EXPECT_FALSE(service.usesToasts());
    EXPECT_TRUE(service.buttonsInTrayMenu());
    EXPECT_EQ(registryString(QStringLiteral("Software\\Classes\\AppUserModelId\\") + id, L"DisplayName"), std::nullopt);
    HRESULT created = S_OK;
    createActivator(clsid, &created);
    EXPECT_EQ(created, REGDB_E_CLASSNOTREG) << "no activator registered";

    // With no tray icon to show it from, the balloon's failure reaches the
    // caller (the bridge logs it); a cancel of nothing is quiet.
    EXPECT_THROW(await(service.show({.id = 3, .title = QStringLiteral("t"), .payload = QStringLiteral("3")})),
                 std::exception);
    EXPECT_NO_THROW(await(service.cancel(3)));
}

/// Toasts as a recording stand-in shows them, since wine has no toast
/// service: what the service asks of the toast road, and when it leaves it.
struct ToastRecord
{
    QList<std::pair<qint64, QString>> shown;
    QList<qint64> removed;
    bool refuse = false;
};

class RecordingToasts final : public ToastDisplay
{
public:
    explicit RecordingToasts(std::shared_ptr<ToastRecord> record) : _record(std::move(record)) {}
    void show(qint64 id, const QString &xml) override
    {
        if (_record->refuse)
            throw PlatformError(QStringLiteral("notifications"), QStringLiteral("ToastNotifier.Show: refused"));
        _record->shown.append({id, xml});
    }
    void remove(qint64 id) override { _record->removed.append(id); }

private:
    std::shared_ptr<ToastRecord> _record;
};

class ToastRoadTest : public ToastRegistrationTest
{};

TEST_F(ToastRoadTest, RegistersShowsAnswersClicksAndFallsBackToBalloonsForGood)
{
    const ComApartment com;
    auto record = std::make_shared<ToastRecord>();
    QString openedFor;
    WindowsTrayService tray;
    WindowsNotificationService service(tray, at(QStringLiteral("C:\\Korvanta\\korvanta.exe")),
                                       [&](const QString &applicationId) {
                                           openedFor = applicationId;
                                           return std::make_unique<RecordingToasts>(record);
                                       });
    QList<NotificationResponse> responses;
    loggedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    EXPECT_TRUE(await(service.initialise(QStringLiteral("Korvanta"),
                                         [&](const NotificationResponse &response) { responses << response; })));

    EXPECT_EQ(openedFor, id);
    EXPECT_EQ(loggedLines, QStringList{"Windows notifications: toasts as " + id});
    EXPECT_EQ(at(QStringLiteral("C:\\Korvanta\\korvanta.exe")).stored(),
              at(QStringLiteral("C:\\Korvanta\\korvanta.exe")).wanted())
        << "registered for the user";
    EXPECT_TRUE(service.usesToasts());
    EXPECT_FALSE(service.buttonsInTrayMenu()) << "the toast carries its buttons";

    NotificationRequest request{.id = 42, .title = QStringLiteral("Call mom"), .payload = QStringLiteral("42")};
    request.buttons = {{QStringLiteral("Done"), QStringLiteral("ACTION_DONE")}};
    await(service.show(request));
    ASSERT_EQ(record->shown.size(), 1);
    EXPECT_EQ(record->shown[0], std::pair(qint64(42), toastXml(request)));

    // A click on the toast's button reaches the service's caller through the
    // activator it registered.
    HRESULT created = E_FAIL;
    const ComPtr<winrt::INotificationActivationCallback> callback = createActivator(clsid, &created);
    ASSERT_TRUE(SUCCEEDED(created)) << std::hex << created;
    EXPECT_EQ(callback->Activate(id.toStdWString().c_str(), L"action=ACTION_DONE&payload=42", nullptr, 0), S_OK);
    ASSERT_TRUE(spinUntil([&] { return !responses.isEmpty(); }));
    EXPECT_EQ(responses[0].actionId, QStringLiteral("ACTION_DONE"));
    EXPECT_EQ(responses[0].payload, QStringLiteral("42"));

    await(service.cancel(42));
    EXPECT_EQ(record->removed, QList<qint64>{42});

    // A toast Windows will not show moves the rest of the run to balloons
    // (here without a tray icon, so that show fails to the caller), said once.
    record->refuse = true;
    request.id = 43;
    EXPECT_THROW(await(service.show(request)), PlatformError);
    record->refuse = false;
    request.id = 44;
    EXPECT_THROW(await(service.show(request)), PlatformError);
    qInstallMessageHandler(previous);
    EXPECT_EQ(record->shown.size(), 1) << "no toast after the failure";
    EXPECT_EQ(loggedLines.size(), 2);
    EXPECT_EQ(loggedLines.value(1),
              QStringLiteral("Windows notifications: tray balloons from now on (a toast failed: ToastNotifier.Show: "
                             "refused)"));
    EXPECT_FALSE(service.usesToasts());
    EXPECT_TRUE(service.buttonsInTrayMenu());
    // Toasts already shown can still be taken away.
    await(service.cancel(42));
    EXPECT_EQ(record->removed, (QList<qint64>{42, 42}));
}

} // namespace
} // namespace korvanta
