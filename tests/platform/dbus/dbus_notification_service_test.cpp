// The D-Bus notification backend against python3-dbusmock's notification
// daemon on the private session bus: what reaches the server, and what the
// server's signals turn into.
#include "platform/linux/dbus_notification_service.h"

#include "dbus_mock.h"
#include "desktop/platform_error.h"
#include "support/await_task.h"

#include <QDBusArgument>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace korvanta;
using korvanta::testing::await;
using korvanta::testing::DbusMock;
using namespace std::chrono_literals;

namespace {

// Space-separated, since the whole string becomes one JSON parameter of the daemon template.
// ServerCapabilityTest passes shorter lists to see what the service then leaves out.
const QString allCapabilities = QStringLiteral("body body-markup actions persistence sound");
const QString logoPath = QStringLiteral("/opt/korvanta/assets/logo-512.png");

/// One Notify call as the server received it.
struct NotifyCall
{
    // The fields stand in the order of Notify's D-Bus signature, susssasa{sv}i, which notifyCall()
    // reads by position: argument 0 is this one, argument 5 the "as" of the actions, argument 7
    // the final "i".
    QString appName;
    // The server's number for the notification to replace, not a reminder id; 0 asks for a new
    // notification.
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    // A flat list that alternates key and label, so three buttons and the body click make eight
    // entries.
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = -1;
};

// Unpacks the logged arguments by position. A short call fails the size check, and value() then
// yields empty fields where an index out of range would stop the whole program.
NotifyCall notifyCall(const QVariantList &arguments)
{
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a NotifyCall.
    EXPECT_EQ(arguments.size(), 8);
    NotifyCall call;
    call.appName = arguments.value(0).toString();
    call.replacesId = arguments.value(1).toUInt();
    call.icon = arguments.value(2).toString();
    call.summary = arguments.value(3).toString();
    call.body = arguments.value(4).toString();
    // Containers nested in the mock's call log can arrive still marshalled as a QDBusArgument;
    // qdbus_cast unpacks those and also accepts a value that is already converted.
    call.actions = qdbus_cast<QStringList>(arguments.value(5));
    call.hints = qdbus_cast<QVariantMap>(arguments.value(6));
    call.expireTimeout = arguments.value(7).toInt();
    return call;
}

// The payload is the id in decimal, so a response can be traced to its reminder: reminder(42) has
// payload "42", and its first button reaches the server as "ACTION_DONE:42".
NotificationRequest reminder(qint64 id, bool playSound = true)
{
    return NotificationRequest{
        .id = id,
        .title = QStringLiteral("Pay the rent"),
        .body = QStringLiteral("From: work list\nTransfer before noon"),
        .payload = QString::number(id),
        .buttons = {{QStringLiteral("Done"), QStringLiteral("ACTION_DONE")},
                    {QStringLiteral("+10 min"), QStringLiteral("ACTION_SNOOZE_10M")},
                    {QStringLiteral("+1 h"), QStringLiteral("ACTION_SNOOZE_1H")}},
        .openLabel = QStringLiteral("Ouvrir"),
        .playSound = playSound,
    };
}

// Runs one service against one mocked daemon. Calls are checked from the daemon's own log, while
// signals go out through the daemon and come back as entries in `responses`. A test that needs a
// state file sets it before startAndInitialise().
class DbusNotificationServiceTest : public ::testing::Test
{
protected:
    /// Starts the daemon and initialises a service against it.
    void startAndInitialise(const QString &capabilities = allCapabilities)
    {
        // The daemon must own its bus name before the service initialises: without a server
        // initialise() answers false, as the tests further down show.
        daemon = DbusMock::notificationDaemon(capabilities);
        ASSERT_TRUE(daemon);
        ASSERT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), [this](const NotificationResponse &r) {
            // Combined with its old value, so one callback on a wrong thread leaves the flag false
            // whatever follows.
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
            // Read inside the callback because the service has removed the variable again by the
            // time a test could look.
            seenTokens.append(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
            responses.push_back(r);
        })));
    }

    QList<NotifyCall> notifyCalls() const
    {
        // Holds each Notify since the daemon started, whichever service sent it; a second service
        // in the same test adds to the same log.
        QList<NotifyCall> found;
        for (const QVariantList &arguments : daemon->calls(QStringLiteral("Notify")))
            found.append(notifyCall(arguments));
        return found;
    }

    /// The daemon numbers its notifications from 1 and keeps a replaced
    /// notification's number.
    void emitFromServer(const QString &signal, const QString &signature, const QVariantList &arguments)
    {
        // With an empty interface name dbusmock emits on the object's main interface, here
        // org.freedesktop.Notifications.
        daemon->emitSignal(QString(), signal, signature, arguments);
    }

    bool waitForResponses(std::size_t count)
    {
        // Runs the event loop, without which no signal would be delivered. It stops as soon as
        // `count` is reached, so a test that allows no further response checks the size itself.
        return QTest::qWaitFor([&] { return responses.size() >= count; }, 5000);
    }

    // Declared before the service and so destroyed after it: the daemon's destructor runs the
    // event loop while it waits for the name, and by then the service is gone.
    std::unique_ptr<DbusMock> daemon;
    // The first argument is expected back as Notify's icon, the second as the desktop-entry hint.
    DbusNotificationService service{logoPath, QStringLiteral("korvanta")};
    std::vector<NotificationResponse> responses;
    /// XDG_ACTIVATION_TOKEN as each response found it.
    QStringList seenTokens;
    bool onUiThread = true;
};

// Shows two reminders that differ in id and sound. Different ids keep the second from replacing
// the first, so the log holds one call with sound and one without.
TEST_F(DbusNotificationServiceTest, NotifiesWithButtonsBodyClickSoundAndNoExpiry)
{
    startAndInitialise();
    await(service.show(reminder(42)));
    await(service.show(reminder(43, false)));

    const QList<NotifyCall> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    const NotifyCall &sounding = calls[0];
    EXPECT_EQ(sounding.appName, QStringLiteral("Korvanta"));
    EXPECT_EQ(sounding.replacesId, 0u);
    EXPECT_EQ(sounding.icon, logoPath);
    EXPECT_EQ(sounding.summary, QStringLiteral("Pay the rent"));
    EXPECT_EQ(sounding.body, QStringLiteral("From: work list\nTransfer before noon"));
    // The reminder id is part of each button's key so that a later run, which has no record of the
    // notification, can still tell what the button refers to. "default" carries no id.
    EXPECT_EQ(sounding.actions, (QStringList{"ACTION_DONE:42", "Done", "ACTION_SNOOZE_10M:42", "+10 min",
                                             "ACTION_SNOOZE_1H:42", "+1 h", "default", "Ouvrir"}))
        << "each button names its reminder; the body click has a label for servers that list it";
    // Zero means the notification never expires by itself, whereas -1 would leave that to the
    // server.
    EXPECT_EQ(sounding.expireTimeout, 0);
    // QVariantMap sorts its keys, so the expected names must be in alphabetical order.
    EXPECT_EQ(sounding.hints.keys(), (QStringList{"desktop-entry", "sound-name", "urgency"}));
    EXPECT_EQ(sounding.hints.value("desktop-entry"), QStringLiteral("korvanta"));
    EXPECT_EQ(sounding.hints.value("sound-name"), QStringLiteral("alarm-clock-elapsed"));
    // Servers read the urgency as a byte and ignore other types.
    EXPECT_EQ(sounding.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
    EXPECT_EQ(sounding.hints.value("urgency").toInt(), 1);

    const NotifyCall &silent = calls[1];
    // A silent reminder drops sound-name and sends suppress-sound in its place; the two do not
    // appear together.
    EXPECT_EQ(silent.hints.keys(), (QStringList{"desktop-entry", "suppress-sound", "urgency"}));
    EXPECT_EQ(silent.hints.value("suppress-sound").metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(silent.hints.value("suppress-sound").toBool());
}

// Follows one reminder through its server ids: 42 gets id 1, 7 gets id 2, showing 42 again
// replaces 1, cancelling closes 1, and the last show starts afresh with 0.
TEST_F(DbusNotificationServiceTest, ShowingAgainReplacesAndCancelClosesTheServersNotification)
{
    startAndInitialise();
    await(service.show(reminder(42)));
    await(service.show(reminder(7)));
    await(service.show(reminder(42)));
    await(service.cancel(42));
    await(service.cancel(1000)); // never shown: nothing to close
    await(service.show(reminder(42)));

    const QList<NotifyCall> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].replacesId, 0u); // the daemon answers 1
    EXPECT_EQ(calls[1].replacesId, 0u); // 2
    EXPECT_EQ(calls[2].replacesId, 1u);
    EXPECT_EQ(calls[3].replacesId, 0u); // closed, so a new one
    const QList<QVariantList> closes = daemon->calls(QStringLiteral("CloseNotification"));
    // Two cancels but one close: cancelling 1000 must not reach the server, which has no number
    // for it.
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes[0].value(0).toUInt(), 1u);
}

TEST_F(DbusNotificationServiceTest, RoutesButtonsAndBodyClicksWithThePayload)
{
    startAndInitialise();
    await(service.show(reminder(42))); // server id 1
    await(service.show(reminder(43))); // server id 2

    // The newer notification is acted on first, so mixing up the ids would swap the payloads. The
    // key has no ":43" suffix, so the payload has to come from the service's own record that
    // server id 2 belongs to reminder 43.
    emitFromServer("ActionInvoked", "us", {2u, QStringLiteral("ACTION_SNOOZE_1H")});
    emitFromServer("ActionInvoked", "us", {1u, QStringLiteral("default")});
    ASSERT_TRUE(waitForResponses(2));
    EXPECT_EQ(responses[0].actionId, QStringLiteral("ACTION_SNOOZE_1H"));
    EXPECT_EQ(responses[0].payload, QStringLiteral("43"));
    // The "default" key is a click on the body, reported as a response without an action.
    EXPECT_EQ(responses[1].actionId, std::nullopt);
    EXPECT_EQ(responses[1].payload, QStringLiteral("42"));
    EXPECT_TRUE(onUiThread);
}

TEST_F(DbusNotificationServiceTest, ABodyClickCarriesItsActivationTokenToTheWindowAndNoFurther)
{
    startAndInitialise();
    await(service.show(reminder(42))); // server id 1
    // The token has to come before the action it belongs to, because the service exports it just
    // for the callback that this action triggers.
    emitFromServer("ActivationToken", "us", {1u, QStringLiteral("wayland-token-7")});
    emitFromServer("ActionInvoked", "us", {1u, QStringLiteral("default")});
    ASSERT_TRUE(waitForResponses(1));
    EXPECT_EQ(responses[0].payload, QStringLiteral("42"));
    EXPECT_EQ(seenTokens, QStringList{"wayland-token-7"}) << "the window was raised without the click's token";
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "the token outlived its activation";

    // The same notification is clicked again with no new token. The callback must find the
    // variable empty, not the earlier value.
    emitFromServer("ActionInvoked", "us", {1u, QStringLiteral("default")});
    ASSERT_TRUE(waitForResponses(2));
    EXPECT_EQ(seenTokens.last(), QString()) << "a token is good for one activation";
}

TEST_F(DbusNotificationServiceTest, ForgetsClosedAndUnknownNotifications)
{
    startAndInitialise();
    await(service.show(reminder(42))); // server id 1
    await(service.show(reminder(43))); // server id 2

    emitFromServer("NotificationClosed", "uu", {1u, 2u}); // dismissed by the user
    emitFromServer("ActionInvoked", "us", {1u, QStringLiteral("ACTION_DONE")});
    // Id 99 was never shown and the bare key names no reminder, so there is nothing to act on.
    // With a ":42" suffix it would be accepted, as the earlier-run test shows.
    emitFromServer("ActionInvoked", "us", {99u, QStringLiteral("ACTION_DONE")});
    // Another client on the bus cannot act in the server's name.
    QDBusMessage impostor =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    // Id 2 is still open and the action is a real one, so the sender is all that tells this signal
    // from a valid one. It comes from the test's own connection, not the daemon's.
    impostor << 2u << QStringLiteral("ACTION_SNOOZE_1H");
    ASSERT_TRUE(QDBusConnection::sessionBus().send(impostor));
    emitFromServer("ActionInvoked", "us", {2u, QStringLiteral("ACTION_DONE")});
    // The bus delivers these in the order they were sent: any response to
    // the earlier ones would be here before the last one's.
    ASSERT_TRUE(waitForResponses(1));
    ASSERT_EQ(responses.size(), 1u);
    // The impostor asked for a snooze on the same notification, so the action shows whose signal
    // was followed.
    EXPECT_EQ(responses[0].actionId, QStringLiteral("ACTION_DONE"));
    EXPECT_EQ(responses[0].payload, QStringLiteral("43"));

    // Closed by the server, so showing the reminder again makes a new one.
    await(service.show(reminder(42)));
    EXPECT_EQ(notifyCalls().last().replacesId, 0u);
    await(service.cancel(42));
}

// Covers signals for ids this run has no record of. The reminder is taken from the key:
// "ACTION_DONE:42" splits into action ACTION_DONE and payload "42".
TEST_F(DbusNotificationServiceTest, ButtonOfANotificationFromAnEarlierRunActsOnItsReminder)
{
    startAndInitialise();
    // Server id 7 was shown by a run that has ended: this one never saw it.
    emitFromServer("ActionInvoked", "us", {7u, QStringLiteral("ACTION_DONE:42")});
    // An unknown id with "default" names no reminder, yet still gives a response, with neither
    // action nor payload.
    emitFromServer("ActionInvoked", "us", {8u, QStringLiteral("default")});
    ASSERT_TRUE(waitForResponses(2));
    EXPECT_EQ(responses[0].actionId, QStringLiteral("ACTION_DONE"));
    EXPECT_EQ(responses[0].payload, QStringLiteral("42"));
    EXPECT_EQ(responses[1].actionId, std::nullopt) << "a body click brings the window up";
    EXPECT_EQ(responses[1].payload, QString());

    QDBusMessage impostor =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    impostor << 9u << QStringLiteral("ACTION_DONE:43");
    ASSERT_TRUE(QDBusConnection::sessionBus().send(impostor));
    // Sent after the impostor with the same id but for reminder 44. A response to the impostor
    // would arrive first, with payload 43.
    emitFromServer("ActionInvoked", "us", {9u, QStringLiteral("ACTION_SNOOZE_10M:44")});
    ASSERT_TRUE(waitForResponses(3));
    ASSERT_EQ(responses.size(), 3u) << "only the server may press a button";
    EXPECT_EQ(responses[2].payload, QStringLiteral("44"));
}

// The first service leaves server ids 1 and 2 in the state file for reminders 42 and 43. A second
// service reads them, closes 2 because the predicate rejects 43, and reuses 1 when 42 is shown
// again.
TEST_F(DbusNotificationServiceTest, NextRunOnTheSameServerRemovesLeftoversOfDealtWithRemindersAndReplacesTheRest)
{
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("notifications.json"));
    service.setStateFile(state);
    startAndInitialise();
    await(service.show(reminder(42))); // server id 1
    await(service.show(reminder(43))); // server id 2

    // The first service is still alive, but the two share nothing except the bus and the file, so
    // what this one knows of ids 1 and 2 comes from the file.
    DbusNotificationService nextRun(QString(), QStringLiteral("korvanta"));
    nextRun.setStateFile(state);
    ASSERT_TRUE(await(nextRun.initialise(QStringLiteral("Korvanta"), {})));
    // The predicate says whether a reminder is still due. Those it accepts are returned and stay
    // open on the server; the others are closed.
    EXPECT_EQ(await(nextRun.settleLeftovers([](qint64 id) { return id == 42; })), QList<qint64>{42})
        << "the one still due is handed back to be shown again in this run's name";
    const QList<QVariantList> closes = daemon->calls(QStringLiteral("CloseNotification"));
    ASSERT_EQ(closes.size(), 1) << "the reminder completed meanwhile loses its notification";
    EXPECT_EQ(closes[0].value(0).toUInt(), 2u);

    await(nextRun.show(reminder(42)));
    EXPECT_EQ(notifyCalls().last().replacesId, 1u) << "the one still due is replaced, not doubled";
}

TEST_F(DbusNotificationServiceTest, LeftoversRememberedFromAnotherServerAreNotTouched)
{
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("notifications.json"));
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "shown" maps reminder ids to server ids, and "server" says which server gave them out. This
    // one does not match the running daemon, so the entries 1 and 2 mean nothing to it.
    file.write(R"({"server":"another-bus/:1.7","shown":{"42":1,"43":2}})");
    // Closing flushes the buffered text to disk; it must be there before the service reads the
    // file.
    file.close();
    service.setStateFile(state);
    startAndInitialise();
    // The predicate rejects everything, so the remembered ids 1 and 2 would both be closed if the
    // service took them for its own.
    await(service.settleLeftovers([](qint64) { return false; }));
    EXPECT_TRUE(daemon->calls(QStringLiteral("CloseNotification")).isEmpty())
        << "ids of another server would name someone else's notifications";
    await(service.show(reminder(42)));
    // Had the remembered entry for 42 been used, this would be 1.
    EXPECT_EQ(notifyCalls().last().replacesId, 0u);
}

struct CapabilityCase
{
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *capabilities;
    QString expectedBody;
    bool expectsActions;
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ServerCapabilityTest : public DbusNotificationServiceTest, public ::testing::WithParamInterface<CapabilityCase>
{};

TEST_P(ServerCapabilityTest, FollowsWhatTheServerOffers)
{
    startAndInitialise(QString::fromLatin1(GetParam().capabilities));
    NotificationRequest request = reminder(5);
    request.title = QStringLiteral("<b>rent & tax</b>");
    // Tags and an ampersand show whether the text is escaped. A server with body-markup must get
    // "&lt;b&gt;" to display "<b>" literally; one without it would display the escapes themselves,
    // so it gets the text unchanged.
    request.body = QStringLiteral("<b>rent & tax</b>\n<i>due</i>");
    await(service.show(request));

    const QList<NotifyCall> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].summary, QStringLiteral("<b>rent & tax</b>")); // the summary is never markup
    EXPECT_EQ(calls[0].body, GetParam().expectedBody);
    // The request has three buttons in each case, so an empty list can only come from the missing
    // "actions" capability.
    EXPECT_EQ(!calls[0].actions.isEmpty(), GetParam().expectsActions);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerCapabilityTest,
    ::testing::Values(
        CapabilityCase{"MarkupAndActions", "body body-markup actions",
                       QStringLiteral("&lt;b&gt;rent &amp; tax&lt;/b&gt;\n&lt;i&gt;due&lt;/i&gt;"), true},
        CapabilityCase{"PlainBodyWithActions", "body actions", QStringLiteral("<b>rent & tax</b>\n<i>due</i>"), true},
        CapabilityCase{"MarkupWithoutActions", "body body-markup",
                       QStringLiteral("&lt;b&gt;rent &amp; tax&lt;/b&gt;\n&lt;i&gt;due&lt;/i&gt;"), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DbusNotificationServiceTest, InitialisesOnce)
{
    startAndInitialise();
    // The second call succeeds without asking the server again, which the single GetCapabilities
    // in the log confirms.
    EXPECT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), {})));
    EXPECT_EQ(daemon->calls(QStringLiteral("GetCapabilities")).size(), 1);
}

// Needs the notification name to be free on the bus. DbusMock's destructor sees to that by waiting
// until the name is released.
TEST(DbusNotificationServiceWithoutServer, ReportsNotReadyAndRefusesToShow)
{
    DbusNotificationService service(QString(), QStringLiteral("korvanta"));
    // A missing server is an ordinary answer here, false and no exception; it is show() that
    // throws.
    EXPECT_FALSE(await(service.initialise(QStringLiteral("Korvanta"), {})));
    EXPECT_THROW(await(service.show(reminder(1))), PlatformError);
    await(service.cancel(1)); // nothing was shown: nothing to do
}

TEST(DbusNotificationServiceWithoutServer, ReportsNotReadyWithoutABus)
{
    // No socket exists at this path, so the connection is never established. Its own connection
    // name keeps it apart from the session bus the other tests use.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/korvanta-test-bus"), QStringLiteral("korvanta-test-nowhere"));
    DbusNotificationService service(QString(), QString(), nowhere);
    EXPECT_FALSE(await(service.initialise(QStringLiteral("Korvanta"), {})));
    EXPECT_THROW(await(service.show(reminder(1))), PlatformError);
}

/// A notification server with no methods yet, for the test to add them.
std::unique_ptr<DbusMock> bareServer()
{
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    // Without a template dbusmock takes the bus name, object path and main interface, in that
    // order; the name serves as the interface too.
    return DbusMock::start(name, QStringLiteral("/org/freedesktop/Notifications"),
                           {name, QStringLiteral("/org/freedesktop/Notifications"), name});
}

/// A server that owns the name but lets the named methods hang far longer
/// than the service waits.
std::unique_ptr<DbusMock> hangingServer(bool hangOnCapabilities)
{
    // start() has already recorded the test failure, so null is simply passed on.
    auto server = bareServer();
    if (!server)
        return nullptr;
    // The trailing newline matters: the "ret = ..." appended to it must begin a Python line of its
    // own.
    const QString hang = QStringLiteral("import time; time.sleep(30)\n");
    // When this method is not told to hang it answers at once, so initialise() succeeds and the
    // timeout falls on Notify alone.
    server->addMethod(QString(), QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                      (hangOnCapabilities ? hang : QString()) + QStringLiteral("ret = ['body', 'actions']"));
    server->addMethod(QString(), QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                      hang + QStringLiteral("ret = 1"));
    return server;
}

// The first cancel reaches the server and fails, yet the record is dropped all the same. The
// second cancel therefore sends nothing, and the next show asks for a new notification instead of
// replacing 7.
TEST(DbusNotificationServiceRefusingServer, AFailedCloseForgetsTheNotification)
{
    auto server = bareServer();
    ASSERT_TRUE(server);
    server->addMethod(QString(), QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                      QStringLiteral("ret = ['body', 'actions']"));
    server->addMethod(QString(), QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                      QStringLiteral("ret = 7"));
    // What a server answers for a notification it has already closed.
    server->addMethod(QString(), QStringLiteral("CloseNotification"), QStringLiteral("u"), QString(),
                      QStringLiteral("raise dbus.exceptions.DBusException('no such notification', "
                                     "name='org.freedesktop.Notifications.Error.Failed')"));
    DbusNotificationService service{QString(), QString()};
    ASSERT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), {})));
    await(service.show(reminder(1)));

    try {
        await(service.cancel(1));
        FAIL() << "cancel returned";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("notifications-call-failed"));
    }
    await(service.cancel(1)); // forgotten: nothing left to close
    await(service.show(reminder(1)));
    // The mock logs the call although its code raises, so the one entry is the failed close.
    EXPECT_EQ(server->calls(QStringLiteral("CloseNotification")).size(), 1);
    const QList<QVariantList> notifies = server->calls(QStringLiteral("Notify"));
    ASSERT_EQ(notifies.size(), 2);
    EXPECT_EQ(notifies[1].value(1).toUInt(), 0u);
}

TEST(DbusNotificationServiceSlowServer, ANotificationCancelledBeforeTheServerAnsweredIsClosedWhenItDoes)
{
    auto server = bareServer();
    ASSERT_TRUE(server);
    server->addMethod(QString(), QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                      QStringLiteral("ret = ['body', 'actions']"));
    // Half a second keeps the answer pending long enough for cancel() to overtake it, and is short
    // enough that show() does not time out.
    server->addMethod(QString(), QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                      QStringLiteral("import time; time.sleep(0.5)\nret = 7"));
    server->addMethod(QString(), QStringLiteral("CloseNotification"), QStringLiteral("u"), QString(), QString());
    DbusNotificationService service{QString(), QString()};
    ASSERT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), {})));

    // Done is pressed on the card while the server is still taking the notification.
    QCoro::Task<void> showing = service.show(reminder(1));
    // QCoro tasks start running when they are created, so Notify is already under way, but there
    // is no server id to close yet. The cancel has to be remembered until the answer, 7, arrives.
    await(service.cancel(1));
    // Awaited before the log is read, since the late close is sent as part of finishing this show.
    await(std::move(showing));
    const QList<QVariantList> closes = server->calls(QStringLiteral("CloseNotification"));
    ASSERT_EQ(closes.size(), 1) << "the notification stays on screen for a reminder already done";
    EXPECT_EQ(closes[0].value(0).toUInt(), 7u);

    // Shown again later, it stays: the cancel was for the earlier show only.
    await(service.show(reminder(1)));
    await(service.cancel(1));
    // One close from the overtaken show and one from this cancel. Had the earlier cancel stayed in
    // force, the second show would have closed its own notification too.
    EXPECT_EQ(server->calls(QStringLiteral("CloseNotification")).size(), 2);
    EXPECT_EQ(server->calls(QStringLiteral("Notify")).value(1).value(1).toUInt(), 0u) << "replaced a closed one";
}

// The last constructor argument limits the wait for a reply to 300 ms, far below the 30 seconds
// Notify sleeps. GetCapabilities answers at once, so initialise() stays within the same limit.
TEST(DbusNotificationServiceSilentServer, ShowThrowsWhenTheServerDoesNotAnswerInTime)
{
    auto server = hangingServer(false);
    ASSERT_TRUE(server);
    DbusNotificationService service(QString(), QString(), QDBusConnection::sessionBus(), 300ms);
    ASSERT_TRUE(await(service.initialise(QStringLiteral("Korvanta"), {})));
    try {
        await(service.show(reminder(1)));
        FAIL() << "show returned";
    } catch (const PlatformError &error) {
        // A timeout has a code of its own, distinct from the "notifications-call-failed" of a
        // server that answers with an error.
        EXPECT_EQ(error.code(), QStringLiteral("notifications-timeout"));
    }
}

// Here GetCapabilities itself hangs. The timeout that makes show() throw must come out of
// initialise() as false, the same answer as when no server is there.
TEST(DbusNotificationServiceSilentServer, InitialiseReportsFalseWhenTheServerDoesNotAnswerInTime)
{
    auto server = hangingServer(true);
    ASSERT_TRUE(server);
    DbusNotificationService service(QString(), QString(), QDBusConnection::sessionBus(), 300ms);
    EXPECT_FALSE(await(service.initialise(QStringLiteral("Korvanta"), {})));
}

} // namespace
