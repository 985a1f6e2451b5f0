#include "scheduler/reminder_scheduler.h"

#include "support/temp_store.h"

#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::execSql;
using testing::TempStore;

constexpr qint64 minute = 60'000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

/// Lets a test hold a delivery open until it says so.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open()
    {
        _open = true;
        emit opened();
    }
    QCoro::Task<void> wait()
    {
        if (!_open)
            co_await qCoro(this, &Gate::opened);
    }

signals:
    void opened();

private:
    bool _open = false;
};

struct Delivery
{
    qint64 id;
    bool isNag;
    qint64 at;
    bool operator==(const Delivery &) const = default;
};

void PrintTo(const Delivery &d, std::ostream *os)
{
    *os << "{#" << d.id << (d.isNag ? " nag" : " first") << " @" << d.at << "}";
}

/// A store, a scheduler on its clock, and a record of what was delivered.
class SchedulerTest : public ::testing::Test
{
protected:
    SchedulerTest()
        : scheduler(
            *store.db, [this](Reminder r, bool isNag) { return deliver(std::move(r), isNag); },
            [this] { return nagsOn; }, [this] { ++changedCount; }, store.time.clock())
    {}

    QCoro::Task<bool> deliver(Reminder reminder, bool isNag)
    {
        deliveries.append({reminder.id, isNag, store.time.now});
        if (duringDelivery)
            duringDelivery(reminder);
        if (gate)
            co_await gate->wait();
        if (failDelivery)
            throw std::runtime_error("notification service down");
        co_return shown;
    }

    /// One tick at `at`, with the clock standing there.
    void tickAt(qint64 at)
    {
        store.time.now = at;
        QCoro::waitFor(scheduler.tick(at));
    }

    Reminder row(qint64 id) { return *store.db->getReminder(id); }

    TempStore store;
    bool nagsOn = true;
    int changedCount = 0;
    QList<Delivery> deliveries;
    std::function<void(const Reminder &)> duringDelivery;
    Gate *gate = nullptr;
    bool failDelivery = false;
    /// Whether the desktop shows what it is given.
    bool shown = true;
    ReminderScheduler scheduler;
};

TEST_F(SchedulerTest, DeliversOnceThenNagsAtFortyFiveMinutesFiveHoursFortyFiveThenDaily)
{
    const qint64 start = store.time.now;
    const qint64 due = start + 10 * minute;
    const qint64 id = store.db->createReminder(due, QStringLiteral("call mum")).id;

    tickAt(start);
    EXPECT_TRUE(deliveries.isEmpty());
    EXPECT_EQ(changedCount, 0) << "a tick that delivered nothing reports no change";

    tickAt(due + 5'000);
    tickAt(due + 20'000);
    ASSERT_EQ(deliveries, (QList<Delivery>{{id, false, due + 5'000}}));
    EXPECT_EQ(row(id).status, ReminderStatus::sent);
    EXPECT_EQ(row(id).nextNagAt, due + 45 * minute);
    EXPECT_TRUE(row(id).dirty);
    EXPECT_EQ(changedCount, 1);

    tickAt(due + 45 * minute - 1);
    EXPECT_EQ(deliveries.size(), 1);

    tickAt(due + 45 * minute + 7'000);
    EXPECT_EQ(row(id).nagCount, 1);
    EXPECT_EQ(row(id).nextNagAt, due + 5 * hour + 45 * minute) << "the second nag counts from the due instant";

    const qint64 secondNag = due + 5 * hour + 45 * minute + 3'000;
    tickAt(secondNag);
    EXPECT_EQ(row(id).nextNagAt, secondNag + day) << "later nags count from the tick that raised the last one";

    tickAt(secondNag + day - 1);
    tickAt(secondNag + day);
    EXPECT_EQ(deliveries, (QList<Delivery>{{id, false, due + 5'000},
                                           {id, true, due + 45 * minute + 7'000},
                                           {id, true, secondNag},
                                           {id, true, secondNag + day}}));
    EXPECT_EQ(row(id).nagCount, 3);
    EXPECT_EQ(changedCount, 4);

    ASSERT_TRUE(store.db->setStatus(id, ReminderStatus::done));
    tickAt(secondNag + 3 * day);
    EXPECT_EQ(deliveries.size(), 4) << "a reminder that left sent is not nagged";
}

TEST_F(SchedulerTest, ReminderDueInThePastIsDeliveredAtTheNextTickInIdOrder)
{
    const qint64 now = store.time.now;
    const qint64 later = store.db->createReminder(now - minute, QStringLiteral("b")).id;
    const qint64 earlier = store.db->createReminder(now - 10 * minute, QStringLiteral("a")).id;
    store.db->createReminder(now + minute, QStringLiteral("not yet"));
    tickAt(now + 1);
    EXPECT_EQ(deliveries, (QList<Delivery>{{later, false, now + 1}, {earlier, false, now + 1}}));
}

TEST_F(SchedulerTest, TakeDueAppliesTheChangeRuleEvenWhenTheClockRunsBack)
{
    const qint64 id = store.db->createReminder(store.time.now - 2 * hour, QStringLiteral("x")).id;
    const qint64 createdAt = row(id).updatedAt;
    execSql(store.path(), QStringLiteral("UPDATE reminders SET dirty = 0"));

    const QList<Reminder> taken = store.db->takeDue(createdAt - hour);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].status, ReminderStatus::sent);
    EXPECT_EQ(taken[0].updatedAt, createdAt + 1);
    EXPECT_TRUE(taken[0].dirty);
    EXPECT_FALSE(taken[0].nextNagAt.has_value());
    EXPECT_TRUE(store.db->takeDue(createdAt).isEmpty()) << "a reminder is taken once";
}

TEST_F(SchedulerTest, NagsOffPlansNothingAndANewStartArmsADormantNagOneDayLater)
{
    nagsOn = false;
    const qint64 start = store.time.now;
    const qint64 due = start + minute;
    const qint64 id = store.db->createReminder(due, QStringLiteral("water plants")).id;
    tickAt(due);
    EXPECT_FALSE(row(id).nextNagAt.has_value());
    tickAt(due + day);
    EXPECT_EQ(deliveries.size(), 1);

    // Nags switched on, then the program starts again a day and a half later.
    nagsOn = true;
    const Reminder before = row(id);
    ReminderScheduler restarted(
        *store.db, [this](Reminder r, bool isNag) { return deliver(std::move(r), isNag); }, [this] { return nagsOn; },
        [this] { ++changedCount; }, store.time.clock());
    const qint64 restart = due + day + 12 * hour;
    store.time.now = restart;
    QCoro::waitFor(restarted.tick(restart));
    EXPECT_EQ(row(id).nextNagAt, restart + day);
    EXPECT_EQ(row(id).updatedAt, before.updatedAt) << "arming is local: no change instant";
    EXPECT_EQ(deliveries.size(), 1);

    // due + 5 h 45 min is long past: the first nag plans the second at once.
    store.time.now = restart + day;
    QCoro::waitFor(restarted.tick(restart + day));
    EXPECT_EQ(row(id).nextNagAt, due + 5 * hour + 45 * minute);
    store.time.now = restart + day + 15'000;
    QCoro::waitFor(restarted.tick(restart + day + 15'000));
    EXPECT_EQ(row(id).nextNagAt, restart + 2 * day + 15'000);
    EXPECT_EQ(deliveries,
              (QList<Delivery>{{id, false, due}, {id, true, restart + day}, {id, true, restart + day + 15'000}}));

    // Arming happens once per scheduler, not at every tick.
    execSql(store.path(), QStringLiteral("UPDATE reminders SET next_nag_at = NULL"));
    store.time.now = restart + 3 * day;
    QCoro::waitFor(restarted.tick(restart + 3 * day));
    EXPECT_FALSE(row(id).nextNagAt.has_value());
}

TEST_F(SchedulerTest, SwitchingNagsOffPausesThemAndOnAgainRaisesEachMissedNagOnce)
{
    const qint64 due = store.time.now + minute;
    const qint64 first = store.db->createReminder(due, QStringLiteral("one")).id;
    const qint64 second = store.db->createReminder(due, QStringLiteral("two")).id;
    tickAt(due);
    ASSERT_EQ(deliveries.size(), 2);

    nagsOn = false;
    tickAt(due + 2 * hour);
    tickAt(due + 3 * hour);
    EXPECT_EQ(deliveries.size(), 2);
    EXPECT_EQ(row(first).nextNagAt, due + 45 * minute) << "pausing keeps the plan";

    nagsOn = true;
    tickAt(due + 4 * hour);
    EXPECT_EQ(deliveries.mid(2), (QList<Delivery>{{first, true, due + 4 * hour}, {second, true, due + 4 * hour}}));
    tickAt(due + 4 * hour + 15'000);
    EXPECT_EQ(deliveries.size(), 4);
}

TEST_F(SchedulerTest, ReminderCompletedDuringItsDeliveryGetsNoNag)
{
    const qint64 due = store.time.now;
    const qint64 id = store.db->createReminder(due, QStringLiteral("pay rent")).id;
    duringDelivery = [this](const Reminder &r) { store.db->setStatus(r.id, ReminderStatus::done); };
    tickAt(due);
    EXPECT_EQ(row(id).status, ReminderStatus::done);
    EXPECT_FALSE(row(id).nextNagAt.has_value());
}

TEST_F(SchedulerTest, NagPlanningUsesTheClockAfterTheDeliveryNotTheTickInstant)
{
    const qint64 due = store.time.now;
    const qint64 id = store.db->createReminder(due, QStringLiteral("slow")).id;
    duringDelivery = [this](const Reminder &) { store.time.now += 10 * minute; };
    tickAt(due);
    EXPECT_EQ(row(id).updatedAt, due + 10 * minute);
    EXPECT_EQ(row(id).nextNagAt, due + 45 * minute);
}

TEST_F(SchedulerTest, ATickDuringASlowDeliveryDoesNothingAndDisposeLetsTheTickFinish)
{
    const qint64 due = store.time.now;
    const qint64 id = store.db->createReminder(due, QStringLiteral("slow")).id;
    Gate slow;
    gate = &slow;

    QCoro::Task<void> running = scheduler.tick(due);
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_TRUE(scheduler.isRunning());

    QCoro::Task<void> overlapping = scheduler.tick(due + 15'000);
    EXPECT_TRUE(overlapping.isReady()) << "an overlapping tick returns at once";
    EXPECT_EQ(deliveries.size(), 1);

    scheduler.dispose();
    slow.open();
    QCoro::waitFor(running);
    EXPECT_FALSE(scheduler.isRunning());
    EXPECT_EQ(changedCount, 1) << "the tick that delivered reports it even after dispose";
    EXPECT_EQ(row(id).nextNagAt, due + 45 * minute);

    tickAt(due + 30'000);
    EXPECT_EQ(deliveries.size(), 1) << "the skipped tick is not made up with a second delivery";
}

TEST_F(SchedulerTest, FailedDeliveryIsSwallowedAndTheLoopGoesOn)
{
    const qint64 due = store.time.now;
    const qint64 a = store.db->createReminder(due, QStringLiteral("a")).id;
    const qint64 b = store.db->createReminder(due, QStringLiteral("b")).id;
    failDelivery = true;
    tickAt(due);
    EXPECT_EQ(deliveries.size(), 2);
    EXPECT_EQ(row(a).status, ReminderStatus::sent);
    EXPECT_FALSE(row(a).nextNagAt.has_value()) << "planning follows a successful delivery only";
    EXPECT_EQ(row(b).status, ReminderStatus::sent);
    EXPECT_EQ(changedCount, 1);
}

TEST_F(SchedulerTest, StoreErrorAbortsTheTickWithoutReportingAChange)
{
    store.db->createReminder(store.time.now, QStringLiteral("x"));
    execSql(store.path(), QStringLiteral("DROP TABLE reminders"));
    bool threw = false;
    const auto guarded = [&]() -> QCoro::Task<void> {
        try {
            co_await scheduler.tick(store.time.now);
        } catch (const std::exception &) {
            threw = true;
        }
    };
    QCoro::waitFor(guarded());
    EXPECT_TRUE(threw);
    EXPECT_FALSE(scheduler.isRunning());
    EXPECT_EQ(changedCount, 0);
}

TEST_F(SchedulerTest, DeliveryTheDesktopDidNotShowIsTriedAgainUntilShownOrDealtWith)
{
    const qint64 due = store.time.now;
    const qint64 shownLater = store.db->createReminder(due, QStringLiteral("server hung")).id;
    const qint64 completed = store.db->createReminder(due, QStringLiteral("done meanwhile")).id;
    shown = false;
    tickAt(due);
    EXPECT_EQ(deliveries.size(), 2);
    EXPECT_EQ(row(shownLater).nextNagAt, due + 45 * minute) << "the nag plan does not wait for the desktop";

    store.db->setStatus(completed, ReminderStatus::done);
    tickAt(due + 15'000);
    EXPECT_EQ(deliveries.mid(2), (QList<Delivery>{{shownLater, false, due + 15'000}}))
        << "the one still sent is shown again as a first delivery; the completed one is left alone";

    shown = true;
    tickAt(due + 30'000);
    tickAt(due + 45'000);
    EXPECT_EQ(deliveries.size(), 4) << "once shown, no more repeats until its nag";
    EXPECT_EQ(changedCount, 1) << "repeats of a delivery change nothing the lists show";
}

TEST_F(SchedulerTest, ReminderTakenByARunThatDiedBeforeItWasShownIsShownOnceAtTheNextStart)
{
    const qint64 due = store.time.now;
    const qint64 id = store.db->createReminder(due, QStringLiteral("call the bank")).id;
    Gate never;
    {
        ReminderScheduler dying(
            *store.db,
            [&](Reminder, bool) -> QCoro::Task<bool> {
                co_await never.wait();
                co_return true;
            },
            [] { return true; }, [] {}, store.time.clock());
        QCoro::Task<void> tick = dying.tick(due);
        EXPECT_FALSE(tick.isReady());
        EXPECT_EQ(row(id).status, ReminderStatus::sent);
    } // the process ends with the notification never shown

    store.reopen();
    ReminderScheduler restarted(
        *store.db, [this](Reminder r, bool isNag) { return deliver(std::move(r), isNag); }, [] { return true; }, [] {},
        store.time.clock());
    store.time.now = due + 10 * minute;
    QCoro::waitFor(restarted.tick(store.time.now));
    EXPECT_EQ(deliveries, (QList<Delivery>{{id, false, due + 10 * minute}})) << "shown at once, as a first delivery";
    QCoro::waitFor(restarted.tick(store.time.now + 15'000));
    EXPECT_EQ(deliveries.size(), 1) << "and only once";
}

TEST_F(SchedulerTest, DeliveriesOfOneTickRunSideBySide)
{
    const qint64 due = store.time.now;
    for (const char *text : {"a", "b", "c"})
        store.db->createReminder(due, QString::fromLatin1(text));
    Gate slow;
    gate = &slow;
    QCoro::Task<void> running = scheduler.tick(due);
    EXPECT_EQ(deliveries.size(), 3) << "every delivery started before the first one finished";
    slow.open();
    QCoro::waitFor(running);
    EXPECT_EQ(changedCount, 1);
}

TEST(PendingDeliveries, KeepWhatWasTakenUntilConfirmedAndAFirstDeliveryStaysFirst)
{
    TempStore store;
    const qint64 due = store.time.now;
    const qint64 a = store.db->createReminder(due, QStringLiteral("a")).id;
    const qint64 b = store.db->createReminder(due, QStringLiteral("b")).id;
    const qint64 c = store.db->createReminder(due, QStringLiteral("c")).id;
    store.db->takeDue(due);
    execSql(store.path(), QStringLiteral("UPDATE reminders SET next_nag_at = %1").arg(due));
    store.db->confirmDelivery(c);
    store.db->takeNags(due + day, due); // a and b still pending as first deliveries, c now as a nag
    store.db->setStatus(b, ReminderStatus::done);

    const QList<ReminderDatabase::PendingDelivery> pending = store.db->pendingDeliveries();
    ASSERT_EQ(pending.size(), 2) << "the completed one is no longer pending";
    EXPECT_EQ(pending[0].reminder.id, a);
    EXPECT_FALSE(pending[0].isNag) << "never shown, so still its first delivery";
    EXPECT_EQ(pending[1].reminder.id, c);
    EXPECT_TRUE(pending[1].isNag);

    store.db->confirmDelivery(a);
    store.db->confirmDelivery(c);
    EXPECT_TRUE(store.db->pendingDeliveries().isEmpty());
}

TEST(ReminderSchedulerTimer, StartTicksAtOnceAndThenEveryPeriod)
{
    TempStore store;
    int delivered = 0;
    ReminderScheduler scheduler(
        *store.db,
        [&delivered](Reminder, bool) -> QCoro::Task<bool> {
            ++delivered;
            co_return true;
        },
        [] { return false; }, [] {}, store.time.clock(), std::chrono::milliseconds(20));
    store.db->createReminder(store.time.now, QStringLiteral("now"));
    scheduler.start();
    EXPECT_EQ(delivered, 1) << "the first tick runs at once";

    store.db->createReminder(store.time.now + 1'000, QStringLiteral("soon"));
    store.time.now += 1'000;
    for (int i = 0; i < 100 && delivered < 2; ++i)
        QTest::qWait(10);
    EXPECT_EQ(delivered, 2);

    scheduler.dispose();
    store.db->createReminder(store.time.now, QStringLiteral("after dispose"));
    QTest::qWait(100);
    EXPECT_EQ(delivered, 2);
}

// An hourly series left unacknowledged: each next occurrence replaces the
// last as a first delivery, its nags start over, and they never stack.
TEST_F(SchedulerTest, AnUnacknowledgedSeriesIsDeliveredAfreshAtEachOccurrence)
{
    const qint64 start = store.time.now - store.time.now % hour + hour;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC);
    const Recurrence hourly = *Recurrence::make(FloatingDateTime{first.date(), first.time()},
                                                *RecurrenceRule::fromText(u"FREQ=HOURLY;INTERVAL=2"));
    const qint64 id = store.db->createSeries(start, QStringLiteral("water"), hourly).id;

    tickAt(start);
    tickAt(start + 45 * minute);
    EXPECT_EQ(row(id).nagCount, 1);
    tickAt(start + 2 * hour - 1);
    tickAt(start + 2 * hour);
    EXPECT_EQ(row(id).status, ReminderStatus::sent);
    EXPECT_EQ(row(id).nagCount, 0);
    EXPECT_EQ(row(id).dueAt, start + 2 * hour);
    EXPECT_EQ(row(id).nextNagAt, start + 2 * hour + 45 * minute);
    // Off for a day: one delivery at the latest occurrence, not twelve.
    tickAt(start + 26 * hour + 30 * minute);
    EXPECT_EQ(deliveries, (QList<Delivery>{{id, false, start},
                                           {id, true, start + 45 * minute},
                                           {id, false, start + 2 * hour},
                                           {id, false, start + 26 * hour + 30 * minute}}));
    EXPECT_EQ(row(id).dueAt, start + 26 * hour);
}

} // namespace
} // namespace korvanta

#include "reminder_scheduler_test.moc"
