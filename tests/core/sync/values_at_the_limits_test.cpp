// Values no clock can reach, as a peer may have sent them before the wire
// refused them: stored in a real store file, they never make a list, the
// scheduler or sync fail, and the store's arithmetic on them never overflows.
#include "core/sync/sync_test_support.h"
#include "support/temp_store.h"
#include "sync/sync_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace korvanta {
namespace {

using namespace korvanta::testing;

// Adding one to this does not fit a qint64; SQLite turns such a sum into a REAL, the
// 9.2233720368547758e18 that tests below store directly.
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

/// The log lines written while it lives.
class LogCapture
{
public:
    // The line list is static, so each capture starts by emptying it, and a second one created
    // while the first lives would wipe its lines.
    LogCapture() : _previous(qInstallMessageHandler(record)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(_previous); }

    // Static because Qt's message handler is a plain function pointer and carries no object to
    // write to.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static qsizetype count(QStringView needle)
    {
        return std::count_if(lines().cbegin(), lines().cend(),
                             [needle](const QString &l) { return l.contains(needle); });
    }

private:
    // Nothing is passed on to the previous handler, so messages miss the usual output while a
    // capture lives.
    static void record(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler _previous;
};

/// A reminder row written straight into the file, as an older version that
/// merged anything a peer sent left it.
qint64 storeRow(TempStore &store, const QString &syncId, const QString &status, const QString &dueAt,
                const QString &nextNagAt, const QString &nagCount, const QString &updatedAt)
{
    // The numeric columns are spliced in unquoted, which lets a caller pass NULL as well as
    // digits. The sync id also forms the text: `far` becomes `row far`.
    execSql(store.path(),
            QStringLiteral("INSERT INTO reminders (sync_id, text, due_at, status, next_nag_at, nag_count, "
                           "created_at, updated_at, dirty) VALUES ('%1', 'row %1', %2, '%3', %4, %5, "
                           "1000, %6, 0)")
                .arg(syncId, dueAt, status, nextNagAt, nagCount, updatedAt));
    // The insert bypasses the store, so the id is found by reading the lists back. A row the
    // reader skips gives -1.
    for (const Reminder &r : store.db->listActive() + store.db->listCompleted() + store.db->listNotes())
        if (r.syncId == syncId)
            return r.id;
    return -1;
}

TEST(ValuesAtTheLimits, ARowTheReaderCannotUseIsSkippedWithALogLineAndTheRestStillReads)
{
    TempStore store;
    const Reminder good = store.db->createReminder(1'800'000'000'000, QStringLiteral("good"));
    // What `updated_at + 1` on 2^63 - 1 left behind: a REAL, and a text
    // where a number belongs.
    execSql(store.path(), QStringLiteral("INSERT INTO reminders (sync_id, text, due_at, status, nag_count, created_at, "
                                         "updated_at) VALUES ('real', 'overflowed', 5, 'scheduled', 0, 1, "
                                         "9.2233720368547758e18), ('text', 'garbled', 'soon', 'sent', 0, 1, 2)"));
    LogCapture log;

    // Only this read happens between the start of the capture and the counts, so each bad row
    // accounts for one log line.
    const QList<Reminder> active = store.db->listActive();
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].id, good.id);
    EXPECT_EQ(log.count(u"skipped: column updated_at is not an integer"), 1);
    EXPECT_EQ(log.count(u"skipped: column due_at is not an integer"), 1);

    // The scheduler steps over the garbled row; delivering the overflowed
    // one brings its change instant back to an integer it can read.
    store.time.now = 1'900'000'000'000;
    // The clock is past both the good row's 1.8e12 and the overflowed row's 5. The good row is
    // expected first although it fell due later.
    const QList<Reminder> due = store.db->takeDue(store.time.now);
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[0].id, good.id);
    EXPECT_EQ(due[1].text, u"overflowed");
    EXPECT_EQ(due[1].updatedAt, WireLimits::latestInstant);
    EXPECT_EQ(store.db->listDirtyReminders().size(), 2);
    store.reopen();
    EXPECT_EQ(store.db->listActive().size(), 2) << "a reopened store still reads";
}

TEST(ValuesAtTheLimits, ChangesToValuesStoredBeforeTheLimitsStayIntegersAtTheLimit)
{
    TempStore store;
    store.time.now = 1'700'000'000'000;
    const qint64 latest = WireLimits::latestInstant;
    // A plain `updated_at + 1` would overflow on this row.
    const qint64 changed =
        storeRow(store, QStringLiteral("changed"), QStringLiteral("scheduled"), QString::number(latest),
                 QStringLiteral("NULL"), QStringLiteral("0"), QString::number(int64Max));
    ASSERT_GE(changed, 0);
    // The nag has been pending since instant 1. Adding an interval to this due instant overflows,
    // while `updated_at + 1` still fits in 64 bits but lies beyond the limit.
    const qint64 nagged = storeRow(store, QStringLiteral("nagged"), QStringLiteral("sent"), QString::number(int64Max),
                                   QStringLiteral("1"), QStringLiteral("0"), QString::number(int64Max - 1));
    const qint64 counted = storeRow(store, QStringLiteral("counted"), QStringLiteral("sent"), QStringLiteral("5"),
                                    QStringLiteral("1"), QString::number(int64Max), QStringLiteral("7"));
    ASSERT_GE(nagged, 0);
    ASSERT_GE(counted, 0);

    // The changes run in turn on the same row. Only the first meets int64Max; the later ones start
    // at the limit and are expected to stay there, not climb past it.
    const struct
    {
        const char *what;
        std::function<bool()> change;
    } changes[] = {
        {"rename", [&] { return store.db->renameReminder(changed, QStringLiteral("renamed")); }},
        {"snooze", [&] { return store.db->snooze(changed, 1'800'000'000'000); }},
        {"status", [&] { return store.db->setStatus(changed, ReminderStatus::scheduled); }},
    };
    for (const auto &c : changes) {
        ASSERT_TRUE(c.change()) << c.what;
        // getReminder comes back empty for a row whose change instant is a REAL, so this read
        // catches a change that left one behind.
        const std::optional<Reminder> read = store.db->getReminder(changed);
        ASSERT_TRUE(read) << c.what << ": the row no longer reads";
        EXPECT_EQ(read->updatedAt, latest) << c.what;
    }

    // The second nag lands 5 h 45 min after the due instant, which here
    // would pass 2^63; the nag count would pass it too.
    const QList<Reminder> nags = store.db->takeNags(1'700'000'100'000, store.time.now);
    // The scheduled row has no next nag and stays out, leaving `nagged` and then `counted`. For
    // `nagged`, 5 h 45 min would add 20,700,000 ms to 2^63 - 1, so the result is held at the
    // limit.
    ASSERT_EQ(nags.size(), 2);
    EXPECT_EQ(nags[0].nextNagAt, latest);
    EXPECT_EQ(nags[0].updatedAt, latest);
    EXPECT_EQ(nags[1].nagCount, WireLimits::maxNagCount);
    EXPECT_EQ(store.db->listActive().size(), 3);

    // A REAL the old overflow left is mended by the next change, not kept.
    execSql(store.path(),
            QStringLiteral("UPDATE reminders SET updated_at = 9.2233720368547758e18 WHERE id = %1").arg(changed));
    // The row exists but cannot be read, yet setStatus must still find it by id. Its old instant
    // lies above the limit, so the mended one is the limit and not the current 1.7e12.
    ASSERT_FALSE(store.db->getReminder(changed));
    EXPECT_TRUE(store.db->setStatus(changed, ReminderStatus::done));
    ASSERT_TRUE(store.db->getReminder(changed));
    EXPECT_EQ(store.db->getReminder(changed)->updatedAt, latest);
}

TEST(ValuesAtTheLimits, AStoredRowBeyondTheLimitsIsPushedWithinThemAndSettled)
{
    // The server comes first because its port is part of the client's URL. Without the linked key
    // it would answer 401 before looking at any change.
    SyncServerFixture server;
    server.linkKey(linkedKey);
    SyncClient client(server.baseUrl());
    // The next nag, -5, lies below the allowed range and the other numbers above it, so both ends
    // of the clamping are exercised.
    const qint64 id = storeRow(client.store, QStringLiteral("far"), QStringLiteral("sent"), QString::number(int64Max),
                               QString::number(-5), QString::number(int64Max), QString::number(int64Max));
    // storeRow writes dirty = 0, so the row has to be marked as changed before sync will push it.
    execSql(client.store.path(), QStringLiteral("UPDATE reminders SET dirty = 1"));

    EXPECT_TRUE(client.sync());
    const QJsonArray changes =
        QJsonDocument::fromJson(server.requests().last().body).object().value(u"changes").toArray();
    ASSERT_EQ(changes.size(), 1);
    // What the server reads it with, and so would refuse beyond the limits.
    const RemoteReminderDto pushed = RemoteReminderDto::fromJson(changes[0]);
    EXPECT_EQ(pushed.dueAt, WireLimits::latestInstant);
    EXPECT_EQ(pushed.nextNagAt, WireLimits::earliestInstant);
    EXPECT_EQ(pushed.nagCount, WireLimits::maxNagCount);
    EXPECT_EQ(pushed.updatedAt, WireLimits::latestInstant);
    // The fixture has no earlier version of this id and reports it as applied. The flag must then
    // clear even though the push carried clamped values, not the int64Max first written to the
    // file.
    EXPECT_FALSE(client.store.db->getReminder(id)->dirty) << "the settled push matches the stored row";
}

TEST(ValuesAtTheLimits, AnItemBeyondTheLimitsIsSkippedAndTheRestOfTheAnswerTaken)
{
    SyncServerFixture server;
    server.linkKey(linkedKey);
    SyncClient client(server.baseUrl());
    const auto item = [](const char *syncId, qint64 dueAt, qint64 updatedAt) {
        return QJsonObject{{"sync_id", syncId},     {"text", syncId},  {"due_at", dueAt},
                           {"status", "scheduled"}, {"created_at", 5}, {"updated_at", updatedAt}};
    };
    // The bad items sit between two good ones: `before` shows that a later failure does not undo
    // earlier items, `after` that reading goes on. `far` fails on its due instant, `late` only on
    // its change instant.
    const QJsonObject answer{
        {"items", QJsonArray{item("before", 1'800'000'000'000, 6), item("far", int64Max - 1, 6),
                             item("late", 1'800'000'000'000, int64Max), item("after", 1'800'000'000'000, 7)}},
        {"cursor", 42}};
    // A queued answer is sent as it stands, ahead of the fixture's own key check and bookkeeping,
    // so the client receives exactly these items and this cursor.
    server.queueFault({ServerFault::Kind::answer, 200, QJsonDocument(answer).toJson()});
    LogCapture log;

    EXPECT_TRUE(client.sync());
    QStringList texts;
    for (const Reminder &r : client.store.db->listActive())
        texts << r.text;
    EXPECT_EQ(texts, QStringList({"before", "after"}));
    EXPECT_EQ(client.store.db->getSyncCursor(), 42) << "the next exchange gets past the skipped items";
    EXPECT_EQ(log.count(u"Sync item far skipped: Invalid sync item: \"due_at\" is out of range"), 1);
    EXPECT_EQ(log.count(u"Sync item late skipped: Invalid sync item: \"updated_at\" is out of range"), 1);
}

TEST(ValuesAtTheLimits, ASyncedCopyReplacesALocalRowTheReaderCannotUse)
{
    TempStore store;
    execSql(store.path(), QStringLiteral("INSERT INTO reminders (sync_id, text, due_at, status, nag_count, created_at, "
                                         "updated_at, dirty) VALUES ('shared', 'old', 5, 'scheduled', 0, 1, "
                                         "9.2233720368547758e18, 1)"));
    // Change instant 10 is far older than the local 9.2233720368547758e18, so a plain newest-wins
    // comparison would drop this copy. It is expected to win because the local row cannot be read.
    const RemoteReminderDto copy{.syncId = QStringLiteral("shared"),
                                 .text = QStringLiteral("mended"),
                                 .dueAt = 1'900'000'000'000,
                                 .createdAt = 1,
                                 .updatedAt = 10};
    LogCapture log;
    const MergeRemoteResult merged = store.db->mergeRemoteReminders({copy});
    EXPECT_EQ(merged.applied, 1);
    const QList<Reminder> active = store.db->listActive();
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].text, u"mended");
    EXPECT_FALSE(active[0].dirty);
    EXPECT_EQ(merged.dismissIds, QList<qint64>{active[0].id}) << "its notification, if any, was for the old row";
    EXPECT_EQ(log.count(u"cannot be read"), 1);
}

TEST(ValuesAtTheLimits, TheSavedFuzzInputLeavesAStoreEveryReadAndChangeWorksOn)
{
    // tests/fuzz/seeds/sync_response/values_at_the_limits.json, as it was saved.
    const QByteArray answers[] = {
        R"({"applied":[],"items":[{"sync_id":"far","text":"far","due_at":9223372036854775806,"status":"sent",)"
        R"("next_nag_at":9223372036854775000,"nag_count":9223372036854775807,"created_at":5,)"
        R"("updated_at":9223372036854775807},{"sync_id":"near","text":"near","due_at":1800000000000,)"
        R"("created_at":5,"updated_at":6}],"cursor":3})",
    };
    for (const QByteArray &answer : answers) {
        TempStore store;
        LogCapture log;
        // `far` carries a due instant of 2^63 - 2 and a change instant of 2^63 - 1 and must not
        // reach the store. `near` omits its status and nag fields and must still be accepted.
        const SyncResponse response = SyncResponse::parse(answer);
        store.db->mergeRemoteReminders(response.items());
        // This is past the 1.8e12 at which `near` falls due, so takeDue has a row to deliver.
        store.time.now = 1'900'000'000'000;
        EXPECT_NO_THROW(store.db->takeDue(store.time.now));
        EXPECT_NO_THROW(store.db->takeNags(store.time.now + 1, store.time.now));
        const QList<Reminder> active = store.db->listActive();
        // Delivery leaves `near` active; the change to done below is what moves it to the
        // completed list.
        ASSERT_EQ(active.size(), 1);
        EXPECT_EQ(active[0].text, u"near");
        EXPECT_TRUE(store.db->setStatus(active[0].id, ReminderStatus::done));
        EXPECT_EQ(store.db->listCompleted().size(), 1);
    }
}

} // namespace
} // namespace korvanta
