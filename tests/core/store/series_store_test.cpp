// Recurring reminders in a real store file: Done moving a series on, the
// catch-up after a gap, the schema migration and rules the store cannot use.
#include "support/store_test_access.h"
#include "support/temp_store.h"

#include "nlp/local_calendar.h"

#include <QCryptographicHash>
#include <QFile>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <ctime>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

/// The tests read wall-clock times in a zone with daylight saving.
class ParisTime
{
public:
    // Keeps the TZ value found on entry so the destructor can put it back; tests that run later in
    // the same process would otherwise inherit Paris time.
    ParisTime() : _previous(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Paris");
        // The C library caches the zone; without this call, local-time conversions could go on
        // using the old one although the variable has changed.
        tzset();
    }
    ~ParisTime()
    {
        qputenv("TZ", _previous);
        tzset();
    }

private:
    QByteArray _previous;
};

// Turns a wall-clock text without an offset into epoch milliseconds, read in the zone ParisTime
// has set. Paris is one hour ahead of UTC in January, so 2027-01-11T09:00:00 is the instant 08:00
// UTC. The text must be one that the calendar can resolve, since value() has nothing to return
// otherwise.
qint64 at(const char *iso)
{
    // Through the calendar: on Windows the local zone is Qt's local time,
    // which no QTimeZone stands for.
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return calendar::atWallClock(t.date(), t.time(), calendar::localZone()).value().toMSecsSinceEpoch();
}

// The way back from at(), so that a failed comparison shows a wall-clock time instead of a count
// of milliseconds. Seconds are cut, so times within the same minute compare equal.
QString reading(qint64 ms)
{
    return calendar::atInstant(ms, calendar::localZone()).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

Recurrence series(const char *rule, const char *start)
{
    return Recurrence::fromText(QString::fromLatin1(rule), QString::fromLatin1(start)).value();
}

// The member order matters: zone is built before store and destroyed after it, so the store opens,
// works and closes under Paris time.
class SeriesStore : public ::testing::Test
{
protected:
    ParisTime zone;
    TempStore store;
    ReminderDatabase &db() { return *store.db; }
    // Sets the clock to Wednesday 6 January 2027, 10:15, then creates a series for Mondays and
    // Thursdays at 09:00. Its first occurrences are Monday 11, Thursday 14, Monday 18 and Thursday
    // 21 January; the tests below count on these dates.
    Reminder weekly()
    {
        store.time.now = at("2027-01-06T10:15:00");
        return db().createSeries(at("2027-01-11T09:00:00"), QStringLiteral("gym"),
                                 series("FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-11T09:00:00"));
    }
};

TEST_F(SeriesStore, AStoredSeriesReadsBackWithItsRuleAndOccurrence)
{
    const Reminder created = weekly();
    store.reopen();
    const Reminder read = *db().getReminder(created.id);
    ASSERT_TRUE(read.recurrence);
    EXPECT_EQ(read.recurrence->rule.toText(), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TH"));
    EXPECT_EQ(read.recurrence->start.toIsoText(), QStringLiteral("2027-01-11T09:00:00"));
    EXPECT_EQ(read.occurrenceAt, at("2027-01-11T09:00:00"));
    EXPECT_EQ(read, created);
}

TEST_F(SeriesStore, DoneMovesToTheNextOccurrenceAsARescheduleDoes)
{
    const Reminder created = weekly();
    store.time.now = at("2027-01-11T09:00:00");
    db().takeDue(store.time.now);
    db().planFirstNag(created.id, at("2027-01-11T09:45:00"), store.time.now);
    // The pair needs the present updatedAt, since created is a copy from before the delivery and
    // the nag plan. Once the row counts as synced, a dirty flag seen later has to come from the
    // completion.
    db().markRemindersSynced({{created.syncId, db().getReminder(created.id)->updatedAt}});
    const qint64 changedBefore = db().getReminder(created.id)->updatedAt;

    const ReminderDatabase::Completion done = db().completeOccurrence(created.id, at("2027-01-11T09:05:00"));
    EXPECT_TRUE(done.changed);
    ASSERT_TRUE(done.nextAt);
    EXPECT_EQ(reading(*done.nextAt), QStringLiteral("2027-01-14T09:00"));
    const Reminder moved = *db().getReminder(created.id);
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    EXPECT_EQ(moved.dueAt, *done.nextAt);
    EXPECT_EQ(moved.occurrenceAt, *done.nextAt);
    EXPECT_FALSE(moved.nextNagAt);
    EXPECT_EQ(moved.nagCount, 0);
    EXPECT_TRUE(moved.dirty);
    // Has to grow strictly although store.time.now still stands at 09:00; the completion time of
    // 09:05 is passed as an argument and does not move that clock.
    EXPECT_GT(moved.updatedAt, changedBefore);
    EXPECT_EQ(moved.recurrence, created.recurrence);
}

// COUNT=2 from 7 January allows the 7th and the 8th. Done on the 7th moves to the 8th; Done on the
// 8th finds nothing further, reports a change without nextAt and sets the row to done.
TEST_F(SeriesStore, DoneOnTheLastOccurrenceCompletesIt)
{
    store.time.now = at("2027-01-06T10:15:00");
    const Reminder created = db().createSeries(at("2027-01-07T09:00:00"), QStringLiteral("pills"),
                                               series("FREQ=DAILY;COUNT=2", "2027-01-07T09:00:00"));
    EXPECT_EQ(reading(*db().completeOccurrence(created.id, at("2027-01-07T09:01:00")).nextAt),
              QStringLiteral("2027-01-08T09:00"));
    const ReminderDatabase::Completion last = db().completeOccurrence(created.id, at("2027-01-08T09:01:00"));
    EXPECT_TRUE(last.changed);
    EXPECT_FALSE(last.nextAt);
    const Reminder done = *db().getReminder(created.id);
    EXPECT_EQ(done.status, ReminderStatus::done);
    EXPECT_TRUE(done.recurrence); // kept for a restore
}

TEST_F(SeriesStore, ASnoozeMovesOnlyThisOccurrence)
{
    const Reminder created = weekly();
    // Monday's occurrence snoozed to Friday: Done goes on from Monday, and
    // is never behind the present.
    db().snooze(created.id, at("2027-01-15T12:00:00"));
    const Reminder snoozed = *db().getReminder(created.id);
    EXPECT_EQ(snoozed.occurrenceAt, at("2027-01-11T09:00:00"));
    // The snooze left occurrenceAt at Monday 11, so the search starts there and gives Thursday 14,
    // although the snoozed due time was Friday 15.
    EXPECT_EQ(reading(*db().completeOccurrence(created.id, at("2027-01-11T10:00:00")).nextAt),
              QStringLiteral("2027-01-14T09:00"));
    db().snooze(created.id, at("2027-01-19T12:00:00"));
    // The current occurrence is now Thursday 14. The next one by the rule, Monday 18, is already
    // past on Tuesday 19 at 12:00, so it is passed over and Thursday 21 results.
    EXPECT_EQ(reading(*db().completeOccurrence(created.id, at("2027-01-19T12:00:00")).nextAt),
              QStringLiteral("2027-01-21T09:00"));
}

TEST_F(SeriesStore, AfterAGapASeriesIsDueOnceAtItsLatestOccurrence)
{
    const Reminder created = weekly();
    // The machine was off from before Monday's occurrence until Wednesday
    // of the week after: one delivery, not three.
    const qint64 back = at("2027-01-20T10:00:00");
    // By Wednesday 20, three occurrences have gone by: 11, 14 and 18 January. The series jumps
    // straight to the 18th, the latest one not after back, and the returned list names the row
    // that moved.
    EXPECT_EQ(db().advanceOverdueSeries(back), QList<qint64>{created.id});
    const QList<Reminder> due = db().takeDue(back);
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(reading(due[0].dueAt), QStringLiteral("2027-01-18T09:00"));
    // A second call with the same time moves nothing, because the series already stands at the
    // 18th and its next occurrence, the 21st, lies ahead.
    EXPECT_TRUE(db().advanceOverdueSeries(back).isEmpty());
    EXPECT_EQ(reading(*db().completeOccurrence(created.id, back).nextAt), QStringLiteral("2027-01-21T09:00"));
}

TEST_F(SeriesStore, AnUnacknowledgedSeriesMovesOnWhenItsNextOccurrenceComes)
{
    const Reminder created = weekly();
    db().takeDue(at("2027-01-11T09:00:00"));
    db().planFirstNag(created.id, at("2027-01-11T09:45:00"), at("2027-01-11T09:00:00"));
    db().takeNags(at("2027-01-12T09:00:00"), at("2027-01-11T09:45:00"));
    // One minute before Thursday's occurrence nothing moves; at 09:00 exactly the series does, so
    // the bound is inclusive.
    EXPECT_TRUE(db().advanceOverdueSeries(at("2027-01-14T08:59:00")).isEmpty());

    EXPECT_EQ(db().advanceOverdueSeries(at("2027-01-14T09:00:00")), QList<qint64>{created.id});
    const Reminder moved = *db().getReminder(created.id);
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    EXPECT_EQ(moved.nagCount, 0);
    EXPECT_FALSE(moved.nextNagAt);
    const QList<Reminder> due = db().takeDue(at("2027-01-14T09:00:00"));
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(reading(due[0].dueAt), QStringLiteral("2027-01-14T09:00"));
    // Monday's delivery and its nag belong to the occurrence left behind; they must not stay
    // pending beside Thursday's regular delivery.
    const QList<ReminderDatabase::PendingDelivery> pending = db().pendingDeliveries();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_FALSE(pending[0].isNag);
}

TEST_F(SeriesStore, TrashNotesAndRestoreKeepTheRule)
{
    const Reminder created = weekly();
    db().setStatus(created.id, ReminderStatus::note);
    EXPECT_TRUE(db().advanceOverdueSeries(at("2027-02-01T10:00:00")).isEmpty()); // a note never falls due
    db().setStatus(created.id, ReminderStatus::cancelled);
    EXPECT_TRUE(db().restore(created.id, at("2027-02-01T09:00:00"), at("2027-01-30T10:00:00")));
    EXPECT_EQ(db().getReminder(created.id)->recurrence, created.recurrence);
}

TEST_F(SeriesStore, ReplacingTheRuleOrDroppingIt)
{
    const Reminder created = weekly();
    const Recurrence daily = series("FREQ=DAILY", "2027-01-07T08:00:00");
    EXPECT_TRUE(db().setSeries(created.id, daily, at("2027-01-07T08:00:00")));
    Reminder r = *db().getReminder(created.id);
    EXPECT_EQ(r.recurrence, daily);
    EXPECT_EQ(r.occurrenceAt, at("2027-01-07T08:00:00"));
    // Without a rule, the time passed in leaves no occurrence behind, and Done then finishes the
    // reminder instead of moving it.
    EXPECT_TRUE(db().setSeries(created.id, std::nullopt, at("2027-01-08T08:00:00")));
    r = *db().getReminder(created.id);
    EXPECT_FALSE(r.recurrence);
    EXPECT_FALSE(r.occurrenceAt);
    EXPECT_EQ(db().completeOccurrence(created.id, at("2027-01-08T08:00:00")).nextAt, std::nullopt);
    EXPECT_EQ(db().getReminder(created.id)->status, ReminderStatus::done);
}

TEST_F(SeriesStore, ARuleTheStoreCannotUseReadsAsAOneOff)
{
    const Reminder created = weekly();
    const Reminder plain = db().createReminder(at("2027-01-12T09:00:00"), QStringLiteral("plain"));
    store.db.reset();
    for (const char *rule : {"FREQ=SECONDLY", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "garbage"})
        execSql(store.path(), QStringLiteral("UPDATE reminders SET recurrence_rule = '%1' WHERE id = %2")
                                  .arg(QLatin1String(rule))
                                  .arg(created.id));
    execSql(store.path(), QStringLiteral("UPDATE reminders SET recurrence_start = 42 WHERE id = %1").arg(plain.id));
    store.reopen();
    const QList<Reminder> active = db().listActive();
    // Neither row may be dropped for its unusable series values; both stay in the list as plain
    // reminders.
    ASSERT_EQ(active.size(), 2);
    EXPECT_FALSE(active[0].recurrence);
    EXPECT_FALSE(active[0].occurrenceAt);
    EXPECT_EQ(db().completeOccurrence(created.id, at("2027-01-11T09:05:00")).nextAt, std::nullopt);
    EXPECT_EQ(db().getReminder(created.id)->status, ReminderStatus::done);
}

TEST(SeriesStoreMigration, AFileFromBeforeSeriesKeepsEveryRowAsAOneOff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    {
        // This file has no recurrence columns, and its user_version stays at SQLite's initial 0.
        // The inner block closes the connection before the store opens the same file.
        SQLite::Database old(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("CREATE TABLE reminders (id INTEGER PRIMARY KEY AUTOINCREMENT, sync_id TEXT, text TEXT NOT NULL, "
                 "origin TEXT, origin_url TEXT, due_at INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'scheduled', "
                 "next_nag_at INTEGER, nag_count INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
                 "updated_at INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 1);"
                 "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "INSERT INTO reminders (sync_id, text, due_at, status, created_at, updated_at, dirty) VALUES "
                 "('7d4f0a52-6f0e-4d57-9d1b-0b1f3c1e2a10', 'call mom', 5000, 'sent', 100, 200, 0);");
    }
    auto db = ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
    const QList<Reminder> active = db->listActive();
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].text, QStringLiteral("call mom"));
    EXPECT_EQ(active[0].status, ReminderStatus::sent);
    // The migration must not count as an edit: a new updatedAt or a set dirty flag would make an
    // untouched row look changed to sync.
    EXPECT_EQ(active[0].updatedAt, 200);
    EXPECT_FALSE(active[0].dirty);
    EXPECT_FALSE(active[0].recurrence);
    SQLite::Statement version(ReminderDatabaseTestAccess::connection(*db), "PRAGMA user_version");
    version.executeStep();
    EXPECT_EQ(version.getColumn(0).getInt(), ReminderDatabase::schemaVersion);
}

TEST(SeriesStoreMigration, AFileOfANewerSchemaIsRefusedUntouched)
{
    TempStore store;
    store.db->createReminder(5'000, QStringLiteral("keep me"));
    store.db.reset();
    execSql(store.path(), QStringLiteral("PRAGMA user_version = %1").arg(ReminderDatabase::schemaVersion + 1));
    // Fold the write-ahead log in, so the file alone holds everything.
    execSql(store.path(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // Hashes the main file afresh on each call, so two calls can show whether the refused open
    // wrote anything to it.
    const auto digest = [&] {
        QFile file(store.path());
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();
    try {
        store.reopen();
        // FAIL returns from the test, so the second digest is taken just after a refusal. An
        // exception of another type passes the catch and fails the test too.
        FAIL() << "a newer schema was opened";
    } catch (const StoreOpenError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("newer"))) << error.what();
    }
    EXPECT_EQ(digest(), before);
}

} // namespace
