// The whole road from a due reminder to the user's click, through the real
// D-Bus notification backend and a notification daemon on a private bus: the
// controller raises the notification, the daemon reports a button, and the
// store ends up as the button says.
#include "app/app_controller.h"
#include "platform/linux/dbus_notification_service.h"
#include "platform/platform_file_system.h"

#include "dbus_mock.h"
#include "support/await_task.h"
#include "support/temp_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;
using namespace std::chrono_literals;

namespace {

const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();

struct Road
{
    Road()
    {
        time.now = startOfTest;
        daemon = DbusMock::notificationDaemon(QStringLiteral("body body-markup actions persistence sound"));
        shell = std::make_unique<DesktopShell>(DesktopShell::Services{
            .notifications = std::make_shared<DbusNotificationService>(QString(), QStringLiteral("korvanta")),
            .exitProcess = [](int) {},
        });
        KorvantaAppState::Timing timing;
        timing.schedulerTick = 1h;
        timing.firstUpdateCheckDelay = 1h;
        app = std::make_unique<KorvantaAppState>(KorvantaAppState::Dependencies{
            .database = ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")),
                                                   std::make_shared<InMemoryCredentialStore>(), time.clock()),
            .shell = shell.get(),
            .clock = time.clock(),
            .systemLocaleCode = QStringLiteral("en_US"),
            .updateEndpoint = UpdateEndpoint::make(QStringLiteral("http://127.0.0.1:9"),
                                                   QStringLiteral("uQ23TyLSH+vVLSKI2TYja2rh3WvDcgIj18ATiExw9A0=")),
            .updateHost = UpdateHost::running(platformFileSystem()),
            .timing = timing,
        });
        app->initState();
    }

    QTemporaryDir dir;
    ManualClock time;
    std::unique_ptr<DbusMock> daemon;
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<KorvantaAppState> app;
};

} // namespace

TEST(ControllerOverDbus, AButtonOnTheDesktopNotificationCompletesTheReminder)
{
    Road road;
    ASSERT_TRUE(road.daemon);
    road.app->createReminder(startOfTest, QStringLiteral("<b>rent & tax</b>"));
    const qint64 id = road.app->activeModel()->reminders().value(0).id;

    await(road.app->scheduler().tick(road.time.now));
    const QList<QVariantList> notify = road.daemon->calls(QStringLiteral("Notify"));
    ASSERT_EQ(notify.size(), 1);
    EXPECT_EQ(notify[0][0].toString(), QStringLiteral("Korvanta"));
    EXPECT_EQ(notify[0][3].toString(), QStringLiteral("<b>rent & tax</b>")) << "the summary is plain text";
    const QString key = QStringLiteral(":%1").arg(id);
    EXPECT_EQ(notify[0][5].toStringList(),
              (QStringList{"ACTION_DONE" + key, "Done", "ACTION_SNOOZE_10M" + key, "+10 min", "ACTION_SNOOZE_1H" + key,
                           "+1 hour", "default", "Open"}));

    road.daemon->emitSignal(QString(), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                            {1u, QString("ACTION_DONE" + key)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return road.app->database().getReminder(id)->status == ReminderStatus::done; }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return road.daemon->calls(QStringLiteral("CloseNotification")).size() == 1; }, 5000))
        << "the notification is taken down";
    EXPECT_EQ(road.app->completedModel()->count(), 1);
}

TEST(ControllerOverDbus, AClickOnTheBodyRevealsTheReminder)
{
    Road road;
    ASSERT_TRUE(road.daemon);
    road.app->createReminder(startOfTest, QStringLiteral("dentist"));
    const qint64 id = road.app->activeModel()->reminders().value(0).id;
    await(road.app->scheduler().tick(road.time.now));
    QSignalSpy reveal(road.app.get(), &KorvantaAppState::revealRequested);

    road.daemon->emitSignal(QString(), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                            {1u, QStringLiteral("default")});

    ASSERT_TRUE(reveal.wait(5000));
    EXPECT_EQ(reveal[0][0].toLongLong(), id);
    EXPECT_EQ(road.app->database().getReminder(id)->status, ReminderStatus::sent) << "a click only shows it";
}

// A series through the same road: +10 min moves only this occurrence, Done
// moves the series on, and its next occurrence is delivered when it comes.
TEST(ControllerOverDbus, ANotificationsButtonsOnASeriesMoveThisOccurrenceOrTheSeries)
{
    Road road;
    ASSERT_TRUE(road.daemon);
    const QDate today(2026, 12, 15);
    road.app->createSeries(startOfTest, QStringLiteral("pills"),
                           *Recurrence::make({today, QTime(8, 0)}, *RecurrenceRule::fromText(u"FREQ=DAILY")));
    const qint64 id = road.app->activeModel()->reminders().value(0).id;
    const QString key = QStringLiteral(":%1").arg(id);
    const auto notified = [&](qsizetype n) {
        return QTest::qWaitFor([&] { return road.daemon->calls(QStringLiteral("Notify")).size() == n; }, 5000);
    };
    const auto press = [&](const QString &action) {
        road.daemon->emitSignal(QString(), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                {1u, QString(action + key)});
    };

    await(road.app->scheduler().tick(road.time.now));
    ASSERT_TRUE(notified(1));
    press(QStringLiteral("ACTION_SNOOZE_10M"));
    const qint64 snoozedTo = startOfTest + 10 * 60'000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.app->database().getReminder(id)->dueAt == snoozedTo; }, 5000));
    EXPECT_EQ(road.app->database().getReminder(id)->occurrenceAt, startOfTest) << "the series is not shifted";

    road.time.now = snoozedTo;
    await(road.app->scheduler().tick(road.time.now));
    ASSERT_TRUE(notified(2));
    press(QStringLiteral("ACTION_DONE"));
    const qint64 tomorrow = startOfTest + 24 * 3'600'000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.app->database().getReminder(id)->dueAt == tomorrow; }, 5000));
    const Reminder moved = *road.app->database().getReminder(id);
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    EXPECT_EQ(moved.occurrenceAt, tomorrow);
    EXPECT_EQ(moved.nagCount, 0);
    EXPECT_EQ(road.app->completedModel()->count(), 0) << "a series moved on is not completed";

    road.time.now = tomorrow - 60'000;
    await(road.app->scheduler().tick(road.time.now));
    EXPECT_EQ(road.daemon->calls(QStringLiteral("Notify")).size(), 2) << "nothing before its time";
    road.time.now = tomorrow;
    await(road.app->scheduler().tick(road.time.now));
    ASSERT_TRUE(notified(3));
    EXPECT_EQ(road.daemon->calls(QStringLiteral("Notify")).last()[3].toString(), QStringLiteral("pills"));
}
