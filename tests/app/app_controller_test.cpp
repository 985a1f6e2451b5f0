// The controller with a real store file, the real scheduler, sync and update
// services over loopback, and recording desktop services: what the user sees
// in the tray and the notifications, and what their clicks do to the store.
#include "app/app_controller.h"

#include "../core/update/log_capture.h"
#include "../core/update/update_fixtures.h"
#include "desktop_doubles.h"
#ifdef Q_OS_WIN
#include "platform/windows/run_key_login_start.h"
#else
#include "platform/linux/xdg_autostart.h"
#endif
#include "platform/platform_file_system.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "support/store_test_access.h"
#include "support/temp_store.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <sqlite3.h>

using namespace korvanta;
using namespace korvanta::testing;
using namespace std::chrono_literals;

namespace {

// 15 December 2026, 08:00 UTC; the test programs run in UTC.
const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;
const QString syncKey = QStringLiteral("kvt_abcdefghijklmnop");

class Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        time.now = startOfTest;
        server.setRoute("/v1/sync", HttpResponse{.body = "{}"});
        server.setRoute("/api/updates/linux", HttpResponse{.status = 404});
        signer.baseUrl = server.baseUrl();
    }

    void TearDown() override
    {
        app.reset();
        qunsetenv("KORVANTA_UPDATE_ERROR");
    }

    std::unique_ptr<ReminderDatabase> openStore()
    {
        return ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")), credentials, time.clock());
    }

    /// Prepares the store as a previous run left it, before the program starts.
    void withStore(const std::function<void(ReminderDatabase &)> &prepare)
    {
        auto db = openStore();
        prepare(*db);
        db->close();
    }

    void start(KorvantaAppState::Timing timing = fastTiming())
    {
        KorvantaAppState::Dependencies deps{
            .database = openStore(),
            .shell = desktop.shell.get(),
            .feedback = &feedback,
            .clock = time.clock(),
            .systemLocaleCode = QStringLiteral("en_US"),
            .updateEndpoint = signer.endpoint(),
            .updateHost = updateHost(),
            .installation = installation,
            .loginStart = loginStart,
            .offerLoginStart = offerLoginStart,
            .secretsAfterFirstFrame = secretsAfterFirstFrame,
            .timing = timing,
        };
        app = std::make_unique<KorvantaAppState>(std::move(deps));
        app->initState();
    }

    static KorvantaAppState::Timing fastTiming()
    {
        KorvantaAppState::Timing timing;
        timing.schedulerTick = 1h; // the tests tick by hand
        timing.firstUpdateCheckDelay = 1h;
        timing.sync.pushDebounce = 10ms;
        timing.sync.periodicInterval = 1h;
        return timing;
    }

    UpdateHost updateHost() const
    {
        UpdateHost host = UpdateHost::running(platformFileSystem());
        host.versionSource = [] { return QStringLiteral("1.0.0+1"); };
        host.platform = QStringLiteral("linux");
        return host;
    }

    void tick() { await(app->scheduler().tick(time.now)); }

    void configureSync()
    {
        app->updateSettings(
            app->settings().copyWith({.syncEnabled = true, .syncKey = syncKey, .syncServerUrl = server.baseUrl()}));
    }

    int exchanges() const
    {
        return static_cast<int>(
            std::count_if(server.requests().begin(), server.requests().end(),
                          [](const QByteArray &head) { return head.startsWith("POST /v1/sync "); }));
    }

    qint64 onlyActiveId() const
    {
        EXPECT_EQ(app->activeModel()->count(), 1);
        return app->activeModel()->reminders().value(0).id;
    }

    QTemporaryDir dir;
    ManualClock time;
    std::shared_ptr<CredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    RecordingDesktop desktop;
    UiFeedback feedback{UiFeedback::Options{}};
    LoopbackHttpServer server;
    ReleaseSigner signer;
    InstallationKind installation = InstallationKind::portable;
    std::shared_ptr<LoginStart> loginStart;
    bool offerLoginStart = true;
    bool secretsAfterFirstFrame = false;
    std::unique_ptr<KorvantaAppState> app;
};

/// Keeps secrets in memory and counts the reads, each of which is a round
/// trip to another process with the real credential store.
class CountingCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &store, const QString &name) override
    {
        ++reads;
        return _inner.read(store, name);
    }
    void write(const QString &store, const QString &name, const QString &secret) override
    {
        _inner.write(store, name, secret);
    }
    void remove(const QString &store, const QString &name) override { _inner.remove(store, name); }
    int reads = 0;

private:
    InMemoryCredentialStore _inner;
};

} // namespace

TEST_F(Controller, OneReminderFromCreationThroughItsNotificationToDone)
{
    start();
    configureSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchanges() >= 1; }))
        << app->syncMessage().toStdString() << " " << app->syncPhaseName().toStdString();

    app->createReminder(startOfTest + 5 * minute, QStringLiteral("call mom -- now"));
    const qint64 id = onlyActiveId();
    EXPECT_EQ(app->activeModel()->reminders()[0].text, QStringLiteral("call mom — now"));

    const TrayState &tray = *desktop.tray->state;
    EXPECT_EQ(tray.toolTip, QStringLiteral("Korvanta (1)"));
    EXPECT_EQ(tray.menu->labels(),
              (QStringList{"Korvanta — 1", "Quick reminder…", "---", "call mom — now (today at 08:05)", "---",
                           "Settings…", "Check for Updates…", "Quit Korvanta"}));

    time.now += 5 * minute;
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 1);
    const NotificationRequest &shown = desktop.notifications->shown[0];
    EXPECT_EQ(shown.id, id);
    EXPECT_EQ(shown.title, QStringLiteral("call mom — now"));
    EXPECT_EQ(shown.body, QStringLiteral("🔔 Reminder"));
    EXPECT_EQ(shown.payload, QString::number(id));
    EXPECT_EQ(shown.buttons,
              (QList<NotificationButton>{
                  {"Done", "ACTION_DONE"}, {"+10 min", "ACTION_SNOOZE_10M"}, {"+1 hour", "ACTION_SNOOZE_1H"}}));
    EXPECT_TRUE(shown.playSound);
    EXPECT_TRUE(tray.menu->labels().contains(QStringLiteral("overdue: call mom — now (today at 08:05)")));

    const int exchangesBefore = exchanges();
    desktop.notifications->click(id, QStringLiteral("ACTION_DONE"));

    EXPECT_EQ(app->database().getReminder(id)->status, ReminderStatus::done);
    EXPECT_EQ(desktop.notifications->cancelled, QList<qint64>{id});
    EXPECT_EQ(app->activeModel()->count(), 0);
    EXPECT_EQ(app->completedModel()->count(), 1);
    EXPECT_EQ(tray.toolTip, QStringLiteral("Korvanta"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchanges() > exchangesBefore; }))
        << "the completion is pushed to the sync server";
}

TEST_F(Controller, NotificationTextsFollowOriginNagAndSoundSetting)
{
    withStore(
        [&](ReminderDatabase &db) { db.saveSettings(db.getSettings(AppLang::en).copyWith({.soundEnabled = false})); });
    start();
    // A reminder the chat bot made: blank text, an origin.
    RemoteReminderDto fromBot;
    fromBot.syncId = generateUuidV4();
    fromBot.origin = QStringLiteral("Anna");
    fromBot.dueAt = startOfTest;
    fromBot.createdAt = fromBot.updatedAt = startOfTest;
    app->database().mergeRemoteReminders({fromBot});
    app->_reloadFromDb();
    const qint64 id = onlyActiveId();
    EXPECT_TRUE(
        desktop.tray->state->menu->labels().contains(QStringLiteral("overdue: Message from Anna (today at 08:00)")));
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 1);
    EXPECT_EQ(desktop.notifications->shown[0].title, QStringLiteral("Message"));
    EXPECT_EQ(desktop.notifications->shown[0].body, QStringLiteral("📨 from Anna\n🔔 Reminder"));
    EXPECT_FALSE(desktop.notifications->shown[0].playSound);

    time.now += 45 * minute;
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 2);
    EXPECT_EQ(desktop.notifications->shown[1].id, id);
    EXPECT_EQ(desktop.notifications->shown[1].body, QStringLiteral("📨 from Anna\n🔁 Reminder follow-up"));
}

TEST_F(Controller, TrayListsSevenRemindersAndCountsTheRest)
{
    withStore([&](ReminderDatabase &db) {
        for (int i = 0; i < 10; ++i)
            db.createReminder(startOfTest + (i - 2) * 60 * minute, QStringLiteral("r%1").arg(i));
    });
    start();
    const TrayState &tray = *desktop.tray->state;
    EXPECT_EQ(tray.toolTip, QStringLiteral("Korvanta (10)"));
    const QStringList labels = tray.menu->labels();
    EXPECT_EQ(labels.mid(3, 9),
              (QStringList{"overdue: r0 (today at 06:00)", "overdue: r1 (today at 07:00)",
                           "overdue: r2 (today at 08:00)", "r3 (today at 09:00)", "r4 (today at 10:00)",
                           "r5 (today at 11:00)", "r6 (today at 12:00)", "3 more… — show all", "---"}));
}

TEST_F(Controller, TrayEntryRevealsItsReminderAndQuitEndsTheProcess)
{
    auto window = std::make_shared<RecordingWindow>();
    window->minimized = true;
    desktop.windows->current = window;
    start();
    app->createReminder(startOfTest + 60 * minute, QStringLiteral("dentist"));
    QSignalSpy reveal(app.get(), &KorvantaAppState::revealRequested);

    desktop.tray->state->menu->items[3].onClick();
    desktop.tray->state->menu->items[3].onClick();

    EXPECT_EQ(window->calls.mid(0, 3), (QStringList{"restore", "show", "focus"}));
    ASSERT_EQ(reveal.count(), 2);
    EXPECT_EQ(reveal[0][0].toLongLong(), onlyActiveId());
    EXPECT_LT(reveal[0][1].toInt(), reveal[1][1].toInt()) << "a repeated request is a new request";

    desktop.tray->state->menu->items.last().onClick();
    EXPECT_EQ(desktop.exitStatus, 0);
    EXPECT_FALSE(desktop.tray->state->visible);
}

TEST_F(Controller, LanguageChangeRelabelsTheTrayAndLaterNotifications)
{
    start();
    app->createReminder(startOfTest, QStringLiteral("appeler maman"));
    app->updateSettings(app->settings().copyWith({.lang = AppLang::fr}));

    EXPECT_EQ(desktop.tray->state->menu->labels().first(), QStringLiteral("Korvanette — 1"));
    EXPECT_EQ(desktop.tray->state->menu->labels().last(), QStringLiteral("Quitter Korvanette"));
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 1);
    EXPECT_EQ(desktop.notifications->shown[0].body, QStringLiteral("🔔 Rappel"));
    EXPECT_EQ(desktop.notifications->shown[0].buttons[0].label, QStringLiteral("Terminé"));
    EXPECT_EQ(desktop.notifications->shown[0].buttons[2].label, QStringLiteral("+1 heure"));
}

TEST_F(Controller, RemoteMergeTakesDownNotificationsThatNoLongerApply)
{
    start();
    app->createReminder(startOfTest, QStringLiteral("water plants"));
    const qint64 id = onlyActiveId();
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 1);

    // Another device completed it; the merge says the notification is stale.
    const Reminder local = *app->database().getReminder(id);
    RemoteReminderDto done;
    done.syncId = local.syncId;
    done.text = local.text;
    done.dueAt = local.dueAt;
    done.status = ReminderStatus::done;
    done.createdAt = local.createdAt;
    done.updatedAt = local.updatedAt + 10;
    const MergeRemoteResult result = app->database().mergeRemoteReminders({done});
    app->_handleRemoteMerged(result);

    EXPECT_EQ(desktop.notifications->cancelled, QList<qint64>{id});
    EXPECT_EQ(app->activeModel()->count(), 0);
    EXPECT_EQ(app->completedModel()->count(), 1);
}

TEST_F(Controller, CompletingMovesOneRowBetweenModelsWithoutReset)
{
    withStore([&](ReminderDatabase &db) {
        for (int i = 0; i < 5; ++i)
            db.createReminder(startOfTest + (i + 1) * minute, QStringLiteral("r%1").arg(i));
    });
    start();
    QSignalSpy activeRemoved(app->activeModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy activeReset(app->activeModel(), &QAbstractItemModel::modelReset);
    QSignalSpy completedInserted(app->completedModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy completedReset(app->completedModel(), &QAbstractItemModel::modelReset);

    app->completeReminder(app->activeModel()->reminders()[2].id);

    EXPECT_EQ(activeRemoved.count(), 1);
    EXPECT_EQ(completedInserted.count(), 1);
    EXPECT_EQ(activeReset.count() + completedReset.count(), 0);
}

TEST_F(Controller, ModelsEqualAFullReloadAfterChangesFromElsewhere)
{
    start();
    for (int i = 0; i < 6; ++i)
        app->createReminder(startOfTest + (i + 1) * minute, QStringLiteral("r%1").arg(i));
    // korvanta-cli writes the same file through its own connection.
    auto other = openStore();
    other->setStatus(app->activeModel()->reminders()[1].id, ReminderStatus::cancelled);
    other->snooze(app->activeModel()->reminders()[0].id, startOfTest + 90 * minute);
    other->createReminder(startOfTest + 30 * minute, QStringLiteral("from the cli"));
    other->setStatus(app->activeModel()->reminders()[3].id, ReminderStatus::note);
    other->close();

    app->didBecomeActive();

    EXPECT_EQ(app->activeModel()->reminders(), app->database().listActive());
    EXPECT_EQ(app->trashModel()->reminders(), app->database().listTrash());
    EXPECT_EQ(app->notesModel()->reminders(), app->database().listNotes());
    EXPECT_EQ(app->completedModel()->reminders(), app->database().listCompleted());
}

struct ActionCase
{
    const char *name;
    std::function<void(KorvantaAppState &, qint64 id)> act;
    ReminderStatus status;
    qint64 dueAt; ///< relative to the test's start
    bool dismissed;
};

class ControllerActions : public Controller, public ::testing::WithParamInterface<ActionCase>
{};

TEST_P(ControllerActions, ChangeTheStoreAndFollowUp)
{
    const ActionCase &c = GetParam();
    start();
    app->createReminder(startOfTest + 30 * minute, QStringLiteral("task"));
    const qint64 id = onlyActiveId();

    c.act(*app, id);

    const std::optional<Reminder> after = app->database().getReminder(id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, c.status);
    EXPECT_EQ(after->dueAt, startOfTest + c.dueAt);
    EXPECT_EQ(desktop.notifications->cancelled.contains(id), c.dismissed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControllerActions,
    ::testing::Values(
        ActionCase{"snooze_0_is_1_minute", [](auto &a, qint64 id) { a.snoozeMinutes(id, 0); },
                   ReminderStatus::scheduled, 1 * minute, true},
        ActionCase{"snooze_capped_at_30_days", [](auto &a, qint64 id) { a.snoozeMinutes(id, 100'000); },
                   ReminderStatus::scheduled, 43'200 * minute, true},
        ActionCase{"exact_in_the_past_ignored", [](auto &a, qint64 id) { a.rescheduleExact(id, startOfTest - minute); },
                   ReminderStatus::scheduled, 30 * minute, false},
        ActionCase{"exact_in_the_future", [](auto &a, qint64 id) { a.rescheduleExact(id, startOfTest + 120 * minute); },
                   ReminderStatus::scheduled, 120 * minute, true},
        ActionCase{"preset_evening", [](auto &a, qint64 id) { a.reschedulePreset(id, QStringLiteral("evening")); },
                   ReminderStatus::scheduled, 11 * 60 * minute, true},
        ActionCase{"unknown_preset_ignored",
                   [](auto &a, qint64 id) { a.reschedulePreset(id, QStringLiteral("someday")); },
                   ReminderStatus::scheduled, 30 * minute, false},
        ActionCase{"delete_to_trash", [](auto &a, qint64 id) { a.deleteReminder(id); }, ReminderStatus::cancelled,
                   30 * minute, true},
        ActionCase{"to_notes", [](auto &a, qint64 id) { a.moveToNotes(id); }, ReminderStatus::note, 30 * minute, true},
        ActionCase{"lower_case_action_does_nothing",
                   [](auto &a, qint64 id) { a._handleNativeReminderAction(id, QStringLiteral("action_done")); },
                   ReminderStatus::scheduled, 30 * minute, false},
        ActionCase{"notification_tomorrow",
                   [](auto &a, qint64 id) { a._handleNativeReminderAction(id, QStringLiteral("ACTION_TOMORROW")); },
                   ReminderStatus::scheduled, 25 * 60 * minute, true},
        ActionCase{"restore_after_due_passed_is_in_15_minutes",
                   [](auto &a, qint64 id) {
                       a.completeReminder(id);
                       a.restoreReminder(id);
                   },
                   ReminderStatus::scheduled, 30 * minute, true}),
    [](const ::testing::TestParamInfo<ActionCase> &info) { return std::string(info.param.name); });

// The notification's Done moves a series on instead of completing it;
// stopping it completes it; restoring it takes its next occurrence.
TEST_F(Controller, DoneFromTheNotificationMovesASeriesToItsNextOccurrence)
{
    start();
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(startOfTest + 5 * minute, Qt::UTC);
    const Recurrence daily =
        *Recurrence::make(FloatingDateTime{first.date(), first.time()}, *RecurrenceRule::fromText(u"FREQ=DAILY"));
    app->createSeries(startOfTest + 5 * minute, QStringLiteral("pills"), daily);
    const qint64 id = onlyActiveId();
    time.now += 5 * minute;
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 1);

    desktop.notifications->click(id, QStringLiteral("ACTION_DONE"));
    const Reminder moved = *app->database().getReminder(id);
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    EXPECT_EQ(moved.dueAt, startOfTest + 5 * minute + 24 * 60 * minute);
    EXPECT_EQ(desktop.notifications->cancelled, QList<qint64>{id});
    EXPECT_EQ(app->activeModel()->count(), 1);
    EXPECT_EQ(app->completedModel()->count(), 0);

    app->stopRepeating(id);
    EXPECT_EQ(app->database().getReminder(id)->status, ReminderStatus::done);
    time.now += 3 * 24 * 60 * minute;
    app->restoreReminder(id);
    const Reminder restored = *app->database().getReminder(id);
    EXPECT_EQ(restored.status, ReminderStatus::scheduled);
    EXPECT_EQ(restored.dueAt, startOfTest + 5 * minute + 4 * 24 * 60 * minute);
    EXPECT_EQ(restored.recurrence, daily);
}

TEST_F(Controller, TheTrayMarksTheLineOfASeriesWithTheRepeatGlyph)
{
    start();
    const Recurrence daily =
        *Recurrence::make(FloatingDateTime{QDate(2026, 12, 15), QTime(8, 5)}, *RecurrenceRule::fromText(u"FREQ=DAILY"));
    app->createSeries(startOfTest + 5 * minute, QStringLiteral("pills"), daily);
    app->createReminder(startOfTest + 10 * minute, QStringLiteral("once"));
    EXPECT_EQ(desktop.tray->state->menu->labels().mid(3, 2),
              (QStringList{QStringLiteral("pills (today at 08:05) \u21BB"), QStringLiteral("once (today at 08:10)")}));
}

TEST_F(Controller, RestoringATrashedReminderWhoseTimePassedSchedulesItIn15Minutes)
{
    start();
    app->createReminder(startOfTest + minute, QStringLiteral("late"));
    const qint64 id = onlyActiveId();
    app->deleteReminder(id);
    time.now += 10 * minute;
    app->restoreReminder(id);
    EXPECT_EQ(app->database().getReminder(id)->dueAt, time.now + 15 * minute);
    EXPECT_EQ(app->database().getReminder(id)->status, ReminderStatus::scheduled);
}

TEST_F(Controller, FirstStartWithAnEmptyStoreShowsTheComposerHintOnce)
{
    start();
    EXPECT_TRUE(app->showComposerHint());
    EXPECT_TRUE(app->database().getSettings().composerHintSeen);
    app.reset();
    start();
    EXPECT_FALSE(app->showComposerHint());
}

TEST_F(Controller, LaterStartsSaveSettingsOnlyToMoveAPlainSecret)
{
    start();
    app.reset();
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    // A start that wrote the settings would fail on this.
    korvanta::testing::execSql(path, QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON settings "
                                                    "BEGIN SELECT RAISE(ABORT, 'settings are frozen'); END"));
    EXPECT_NO_THROW(start());
    app.reset();

    // A key an older release left in the table is moved on the next start.
    const QString key = QStringLiteral("kvt_plain_key_from_before_0001");
    korvanta::testing::execSql(
        path, QStringLiteral("DROP TRIGGER frozen; UPDATE settings SET value = '%1' WHERE key = 'sync_key'").arg(key));
    start();
    EXPECT_FALSE(app->database().hasPlainSecrets());
    EXPECT_EQ(credentials->read(app->database().credentialScope(), QStringLiteral("sync_key")), key);
    EXPECT_EQ(app->database().getSettings().syncKey, key);
}

TEST_F(Controller, AStartThatShowsItsWindowReadsTheSecretsOnlyAfterItsFirstFrameWhileSyncIsOff)
{
    auto counting = std::make_shared<CountingCredentialStore>();
    credentials = counting;
    withStore([&](ReminderDatabase &db) { db.saveSettings(db.getSettings().copyWith({.syncKey = syncKey})); });
    counting->reads = 0;
    secretsAfterFirstFrame = true;
    start();
    EXPECT_EQ(counting->reads, 0);
    EXPECT_TRUE(app->settings().syncKey.isEmpty());
    EXPECT_EQ(credentials->read(app->database().credentialScope(), QStringLiteral("sync_key")), syncKey)
        << "the start saved its settings before it had the secrets";

    app->readSecrets();
    EXPECT_EQ(app->settings().syncKey, syncKey);
    EXPECT_TRUE(app->database().getSettings().composerHintSeen) << "the start's own save came with the secrets";
    EXPECT_EQ(app->database().getSettings().syncKey, syncKey);
}

struct EarlyTouch
{
    const char *name;
    std::function<void(KorvantaAppState &)> touch;
};

class ControllerSecretsNotReadYet : public Controller, public ::testing::WithParamInterface<EarlyTouch>
{};

TEST_P(ControllerSecretsNotReadYet, AreReadFirstAndKept)
{
    withStore([&](ReminderDatabase &db) { db.saveSettings(db.getSettings().copyWith({.syncKey = syncKey})); });
    secretsAfterFirstFrame = true;
    start();
    GetParam().touch(*app);
    EXPECT_EQ(app->settings().syncKey, syncKey);
    EXPECT_EQ(credentials->read(app->database().credentialScope(), QStringLiteral("sync_key")), syncKey);
}

INSTANTIATE_TEST_SUITE_P(BeforeTheFirstFrame, ControllerSecretsNotReadYet,
                         ::testing::Values(EarlyTouch{"a_settings_change",
                                                      [](KorvantaAppState &app) {
                                                          app.setBrightnessMode(QStringLiteral("dark"));
                                                          EXPECT_EQ(app.settings().brightnessMode,
                                                                    AppBrightnessMode::dark);
                                                      }},
                                           EarlyTouch{"the_settings_dialog",
                                                      [](KorvantaAppState &app) { app.openSettings(false); }}),
                         [](const ::testing::TestParamInfo<EarlyTouch> &info) { return std::string(info.param.name); });

TEST_F(Controller, WithSyncOnAStartThatShowsItsWindowReadsTheKeyForItsFirstExchange)
{
    withStore([&](ReminderDatabase &db) {
        db.saveSettings(
            db.getSettings().copyWith({.syncEnabled = true, .syncKey = syncKey, .syncServerUrl = server.baseUrl()}));
    });
    secretsAfterFirstFrame = true;
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchanges() >= 1; }));
    EXPECT_TRUE(server.requests().first().contains("Bearer " + syncKey.toUtf8()));
}

TEST_F(Controller, AStoreWithOnlyTrashShowsNoHint)
{
    withStore([&](ReminderDatabase &db) {
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("old")).id, ReminderStatus::cancelled);
    });
    start();
    EXPECT_FALSE(app->showComposerHint());
}

TEST_F(Controller, UpdateErrorFromTheUpdaterIsShownAfterTheFirstFrame)
{
    struct Case
    {
        const char *value;
        bool shown;
    };
    for (const Case c : {Case{"rollback", true}, Case{"", false}}) {
        qputenv("KORVANTA_UPDATE_ERROR", c.value);
        start();
        QSignalSpy snack(app.get(), &KorvantaAppState::snackBarRequested);
        app->afterFirstFrame();
        ASSERT_EQ(snack.count(), c.shown ? 1 : 0) << c.value;
        if (c.shown) {
            EXPECT_EQ(snack[0][0].toString(), AppStrings::of(AppLang::en).updateInstallError("rollback"));
        }
        app.reset();
    }
}

namespace {

class ControllerUpdates : public Controller
{
protected:
    void offer(const QString &version, qint64 build)
    {
        server.setRoute("/api/updates/linux",
                        HttpResponse{.body = signer.sign(signer.manifest(version, build).toJson())});
    }
    int checks() const { return server.hits("/api/updates/linux"); }
    void check() { await(app->_checkUpdatesInBackground()); }
};

} // namespace

TEST_F(ControllerUpdates, FirstCheckRunsShortlyAfterStartOnlyWithAutomaticChecksOn)
{
    for (const bool automatic : {true, false}) {
        withStore(
            [&](ReminderDatabase &db) { db.saveSettings(db.getSettings().copyWith({.autoCheckUpdates = automatic})); });
        KorvantaAppState::Timing timing = fastTiming();
        timing.firstUpdateCheckDelay = 20ms;
        const int before = checks();
        start(timing);
        QTest::qWait(300);
        EXPECT_EQ(checks() - before, automatic ? 1 : 0) << "automatic checks " << automatic;
        app.reset();
    }
}

TEST_F(ControllerUpdates, ActivationsWithinAnHourCheckOnceButEachTicksSyncsAndReloads)
{
    start();
    app->didBecomeActive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks() == 1; }));
    app->createReminder(startOfTest + 5 * minute, QStringLiteral("made meanwhile"));
    time.now += 30 * minute;
    auto other = openStore();
    other->createReminder(startOfTest + 40 * minute, QStringLiteral("from the cli"));
    other->close();

    app->didBecomeActive();
    QTest::qWait(200);

    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(app->activeModel()->count(), 2) << "the second activation reloaded";
    EXPECT_EQ(desktop.notifications->shown.size(), 1) << "and ticked the scheduler";
    time.now += 31 * minute;
    app->didBecomeActive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return checks() == 2; }));
}

TEST_F(ControllerUpdates, DismissedUpdateStaysHiddenUntilANewerBuild)
{
    start();
    offer(QStringLiteral("1.4.4"), 2011);
    check();
    ASSERT_TRUE(app->hasAvailableUpdate());
    EXPECT_EQ(app->availableUpdateVersion(), QStringLiteral("1.4.4"));

    app->dismissUpdate();
    check();
    EXPECT_FALSE(app->hasAvailableUpdate()) << "the same version and build stay dismissed";

    offer(QStringLiteral("1.4.4"), 2012);
    check();
    EXPECT_TRUE(app->hasAvailableUpdate()) << "a newer build is offered again";

    offer(QStringLiteral("1.0.0"), 1);
    check();
    EXPECT_FALSE(app->hasAvailableUpdate()) << "up to date clears the offer";
}

TEST_F(ControllerUpdates, NoBackgroundCheckWhileAutomaticChecksAreOff)
{
    start();
    app->updateSettings(app->settings().copyWith({.autoCheckUpdates = false}));
    check();
    EXPECT_EQ(checks(), 0);
}

TEST_F(ControllerUpdates, APackagedProgramNeitherChecksNorOffersNorListsUpdates)
{
    installation = InstallationKind::packaged;
    offer(QStringLiteral("9.0.0"), 9000);
    KorvantaAppState::Timing timing = fastTiming();
    timing.firstUpdateCheckDelay = 20ms;
    timing.updateCheckPeriod = 50ms;
    start(timing);
    QSignalSpy openSettings(app.get(), &KorvantaAppState::openSettingsRequested);

    QTest::qWait(300);
    app->didBecomeActive();
    check();
    app->openSettings(true);

    EXPECT_EQ(checks(), 0) << "the package manager updates a packaged program";
    EXPECT_FALSE(app->hasAvailableUpdate());
    ASSERT_EQ(openSettings.count(), 1);
    EXPECT_FALSE(openSettings[0][0].toBool()) << "the settings open without a check";
    app->_syncMenuBar();
    for (const RecordedItem &item : desktop.tray->state->menu->items)
        EXPECT_NE(item.key, QStringLiteral("checkUpdates"));
}

TEST_F(Controller, TheFirstStartTurnsStartAtLoginOnOnceAndNeverOverrulesTheUser)
{
#ifdef Q_OS_WIN
    // The user's real Run value, which the Windows suite's programs take in
    // turn; it is left off, as it was found.
    auto autostart = std::make_shared<RunKeyLoginStart>(
        QStringList{QStringLiteral("C:/Korvanta/korvanta.exe"), QStringLiteral("--background")});
    autostart->setEnabled(false);
    const auto leaveOff = qScopeGuard([&] { autostart->setEnabled(false); });
#else
    const QString configHome = dir.filePath(QStringLiteral("config"));
    auto autostart = std::make_shared<XdgAutostart>(
        configHome, QStringList{QStringLiteral("/opt/korvanta/korvanta"), QStringLiteral("--background")});
#endif
    loginStart = autostart;

    // A program run from its build folder leaves the offer to an installed copy.
    offerLoginStart = false;
    start();
    EXPECT_FALSE(autostart->isEnabled()) << "the build folder became a login item";
    EXPECT_FALSE(app->settings().loginStartOffered);
    app.reset();

    offerLoginStart = true;
    start();
    EXPECT_TRUE(autostart->isEnabled()) << "a first start turns it on";
    EXPECT_TRUE(app->settings().loginStartOffered);
    app.reset();

    autostart->setEnabled(false);
    start();
    EXPECT_FALSE(autostart->isEnabled()) << "the user turned it off; a later start leaves it off";
    app.reset();

    // A first start that cannot write the entry still counts as the offer,
    // and runs. (Nothing here makes the registry refuse a Run value.)
#ifndef Q_OS_WIN
    withStore([](ReminderDatabase &db) { db.saveSettings(db.getSettings().copyWith({.loginStartOffered = false})); });
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    loginStart = std::make_shared<XdgAutostart>(dir.filePath(QStringLiteral("blocked")), QStringList{"korvanta"});
    start();
    EXPECT_FALSE(loginStart->isEnabled());
    EXPECT_TRUE(app->settings().loginStartOffered);
#endif
}

TEST_F(Controller, ListsAfterEveryActionEqualAFullReadEvenWithOtherWritersBetween)
{
    start();
    for (int i = 0; i < 8; ++i)
        app->createReminder(startOfTest + (i % 3) * minute, QStringLiteral("r%1").arg(i));
    QRandomGenerator random(11);
    const auto anyId = [&] {
        const QList<Reminder> all = ReminderLists::read(app->database()).active + app->database().listTrash()
                                    + app->database().listCompleted() + app->database().listNotes();
        return all.isEmpty() ? qint64(1) : all[random.bounded(static_cast<int>(all.size()))].id;
    };
    for (int step = 0; step < 120; ++step) {
        const qint64 id = anyId();
        switch (random.bounded(11)) {
        case 0: app->completeReminder(id); break;
        case 1: app->deleteReminder(id); break;
        case 2: app->moveToNotes(id); break;
        case 3: app->snoozeMinutes(id, random.bounded(1, 300)); break;
        case 4: app->restoreReminder(id); break;
        case 5: app->renameReminder(id, QStringLiteral("renamed %1").arg(step)); break;
        case 6: app->permanentlyDeleteReminder(id); break;
        case 7:
            app->createReminder(startOfTest + random.bounded(100) * minute, QStringLiteral("new %1").arg(step));
            break;
        case 8: { // korvanta-cli changes a row through its own connection
            auto other = openStore();
            other->setStatus(id, ReminderStatus::done);
            other->close();
            app->completeReminder(anyId());
            break;
        }
        case 10: { // the sync service settles pushed changes on the same connection
            QList<std::pair<QString, qint64>> settled;
            for (const Reminder &r : app->database().listDirtyReminders())
                settled.append({r.syncId, r.updatedAt});
            app->database().markRemindersSynced(settled);
            app->createReminder(startOfTest + step * minute, QStringLiteral("after a sync %1").arg(step));
            break;
        }
        case 9:
            time.now += 7 * minute;
            tick();
            break;
        }
        const ReminderLists full = ReminderLists::read(app->database());
        ASSERT_EQ(app->activeModel()->reminders(), full.active) << "step " << step;
        ASSERT_EQ(app->completedModel()->reminders(), full.completed) << "step " << step;
        ASSERT_EQ(app->trashModel()->reminders(), full.trash) << "step " << step;
        ASSERT_EQ(app->notesModel()->reminders(), full.notes) << "step " << step;
    }
}

TEST_F(Controller, OnlyAReturnToTheWindowCountsAsBecomingActive)
{
    start();
    const auto madeByTheCli = [&](const QString &text) {
        auto other = openStore();
        other->createReminder(startOfTest + 60 * minute, text);
        other->close();
    };
    madeByTheCli(QStringLiteral("one"));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); // the window comes up at start
    EXPECT_EQ(app->activeModel()->count(), 0);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(app->activeModel()->count(), 1) << "coming back reloads";

    // A window that got no focus at start: the user's first return, later
    // on, is a return all the same.
    app.reset();
    start();
    madeByTheCli(QStringLiteral("two"));
    time.now += 60'000;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(app->activeModel()->count(), 2) << "the first real return did nothing";
}

/// A session without any credential store: nothing to read, no way to keep a secret.
class KeylessCredentialStore final : public CredentialStore
{
public:
    std::optional<QString> read(const QString &, const QString &) override { return std::nullopt; }
    void write(const QString &, const QString &, const QString &) override
    {
        throw CredentialStoreUnavailable("cannot store sync_key: no Secret Service is running on this session");
    }
    void remove(const QString &, const QString &) override {}
};

TEST_F(Controller, ASecretTheSessionCannotKeepStillLetsEveryOtherSettingTakeEffect)
{
    credentials = std::make_shared<KeylessCredentialStore>();
    start();
    app->createReminder(startOfTest, QStringLiteral("appeler maman"));
    QSignalSpy snapshots(app.get(), &KorvantaAppState::syncSnapshotChanged);
    AppSettings draft = app->settings().copyWith({.lang = AppLang::fr, .syncKey = syncKey});
    for (int change = 0; change < 2; ++change) {
        // The dialog keeps the key in its draft, so every later change fails on it too.
        EXPECT_THROW(app->updateSettings(draft), CredentialStoreUnavailable);
        EXPECT_EQ(app->settings().lang, AppLang::fr);
        EXPECT_EQ(desktop.tray->state->menu->labels().last(), QStringLiteral("Quitter Korvanette"));
        EXPECT_EQ(snapshots.size(), change + 1) << "sync did not look at the new settings";
        draft = draft.copyWith({.brightnessMode = AppBrightnessMode::dark});
    }
    tick();
    ASSERT_EQ(desktop.notifications->shown.size(), 1);
    EXPECT_EQ(desktop.notifications->shown[0].buttons[0].label, QStringLiteral("Terminé"));
}

TEST_F(Controller, AStoreErrorInAnActionReachesTheUserInOurWordsAndItsDetailTheLog)
{
    start();
    app->createReminder(startOfTest + 60 * minute, QStringLiteral("locked out"));
    const qint64 id = onlyActiveId();
    korvanta::testing::execSql(dir.filePath(QStringLiteral("korvanta.db")),
                               QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON reminders "
                                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error in page 7'); END"));
    QSignalSpy errors(app.get(), &KorvantaAppState::errorOccurred);
    LogCapture log("korvanta.app");

    app->completeReminder(id);
    ASSERT_EQ(errors.size(), 1);
    const QString shown = errors[0][0].toString();
    EXPECT_TRUE(shown.startsWith(u"The change could not be saved")) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"page 7")) << "SQLite's own text reached the user";
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings()[0].contains(u"disk I/O error in page 7")) << log.warnings()[0].toStdString();
    EXPECT_EQ(app->activeModel()->count(), 1) << "the reminder stays as it was";
}

TEST_F(Controller, ReminderAddedByAnotherProcessAppearsWithinATick)
{
    KorvantaAppState::Timing timing = fastTiming();
    timing.schedulerTick = 20ms;
    start(timing);
    ASSERT_EQ(app->activeModel()->count(), 0);

    auto cli = openStore(); // korvanta-cli's own connection to the same file
    cli->createReminder(startOfTest + 60 * minute, QStringLiteral("from the cli"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return app->activeModel()->count() == 1; }));
    EXPECT_EQ(app->activeModel()->reminders()[0].text, QStringLiteral("from the cli"));
    EXPECT_EQ(desktop.tray->state->toolTip, QStringLiteral("Korvanta (1)")) << "the tray follows the list";
}

namespace {

/// Counts the statements the controller's connection runs on the reminders
/// table, to tell a reload from a look at the store's version.
class ReminderReads
{
public:
    explicit ReminderReads(ReminderDatabase &database)
        : _handle(ReminderDatabaseTestAccess::connection(database).getHandle())
    {
        sqlite3_trace_v2(_handle, SQLITE_TRACE_STMT, &ReminderReads::traced, this);
    }
    ~ReminderReads() { sqlite3_trace_v2(_handle, 0, nullptr, nullptr); }

    int take() { return std::exchange(_count, 0); }

private:
    static int traced(unsigned, void *self, void *, void *sql)
    {
        if (std::strstr(static_cast<const char *>(sql), "FROM reminders"))
            ++static_cast<ReminderReads *>(self)->_count;
        return 0;
    }

    sqlite3 *_handle;
    int _count = 0;
};

} // namespace

TEST_F(Controller, OnlyCommitsFromOtherConnectionsReloadTheListsAtATick)
{
    start();
    for (int i = 0; i < 3; ++i)
        app->createReminder(startOfTest + (i + 1) * minute, QStringLiteral("r%1").arg(i));
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (ReminderListModel *model : {app->activeModel(), app->completedModel(), app->trashModel(), app->notesModel()}) {
        for (const char *signal :
             {SIGNAL(modelReset()), SIGNAL(rowsInserted(QModelIndex, int, int)),
              SIGNAL(rowsRemoved(QModelIndex, int, int)), SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>))})
            spies.push_back(std::make_unique<QSignalSpy>(model, signal));
    }
    const auto modelSignals = [&] {
        qsizetype total = 0;
        for (const auto &spy : spies) {
            total += spy->count();
            spy->clear();
        }
        return total;
    };
    ReminderReads reads(app->database());

    app->_reloadIfChangedElsewhere();
    EXPECT_EQ(reads.take(), 0) << "a quiet store is not read";
    EXPECT_EQ(modelSignals(), 0);

    // The program's own writes are on screen already: no reason to read again.
    app->completeReminder(app->activeModel()->reminders()[0].id);
    reads.take();
    modelSignals();
    app->_reloadIfChangedElsewhere();
    EXPECT_EQ(reads.take(), 0) << "this connection's commits do not count as outside changes";
    EXPECT_EQ(modelSignals(), 0);

    auto cli = openStore();
    const qint64 renamed = app->activeModel()->reminders()[1].id;
    cli->renameReminder(renamed, QStringLiteral("renamed by the cli"));
    app->_reloadIfChangedElsewhere();
    EXPECT_GT(reads.take(), 0);
    EXPECT_EQ(app->activeModel()->reminders()[1].text, QStringLiteral("renamed by the cli"));
    EXPECT_EQ(app->activeModel()->reminders(), app->database().listActive());
    reads.take();

    app->_reloadIfChangedElsewhere();
    EXPECT_EQ(reads.take(), 0) << "one outside change, one reload";
}
