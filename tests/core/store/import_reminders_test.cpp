// Reminders brought in from a calendar file: all or none, never twice.
#include "support/temp_store.h"

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Covers bringing a batch of reminders into the store through importReminders. The helper builds
// one entry with no origin, and the first test mixes new, known and repeated sync ids in one call,
// then compares the returned list with what the store holds. The second makes one insert fail
// part-way and expects the whole batch to be undone.
ReminderDatabase::ImportedReminder item(const char *syncId, const char *text, qint64 dueAt,
                                        ReminderStatus status = ReminderStatus::scheduled)
{
    return {QString::fromLatin1(syncId), QString::fromUtf8(text), std::nullopt, std::nullopt, dueAt, status};
}

} // namespace

TEST(ImportReminders, CreatesEachNewSyncIdOnceWithItsOwnStateAndOrigin)
{
    TempStore store;
    store.time.now = 7'000;
    const Reminder existing = store.db->createReminder(1'000, QStringLiteral("already here"));
    auto withOrigin = item("b0000000-0000-4000-8000-000000000002", "from -- chat", 9'000, ReminderStatus::sent);
    withOrigin.origin = QStringLiteral("Anna");
    withOrigin.originUrl = QStringLiteral("https://t.me/anna");

    // Of the five entries, the second carries a sync id already stored and the fourth repeats the
    // first one's, so 5 - 2 = 3 reminders come back, in the order given. For the repeated id the
    // earlier entry wins: "first" at 8'000, not "first again".
    const QList<Reminder> created = store.db->importReminders({
        item("a0000000-0000-4000-8000-000000000001", "first", 8'000),
        {existing.syncId, QStringLiteral("a copy"), std::nullopt, std::nullopt, 5, ReminderStatus::done},
        withOrigin,
        item("a0000000-0000-4000-8000-000000000001", "first again", 8'500),
        item("c0000000-0000-4000-8000-000000000003", "finished", 3'000, ReminderStatus::done),
    });

    ASSERT_EQ(created.size(), 3);
    EXPECT_EQ(created[0].text, QStringLiteral("first"));
    EXPECT_EQ(created[0].dueAt, 8'000);
    EXPECT_EQ(created[1].text, QStringLiteral("from — chat"));
    EXPECT_EQ(created[1].status, ReminderStatus::sent);
    EXPECT_EQ(created[1].origin, QStringLiteral("Anna"));
    EXPECT_EQ(created[1].originUrl, QStringLiteral("https://t.me/anna"));
    EXPECT_EQ(created[2].status, ReminderStatus::done);
    for (const Reminder &r : created) {
        EXPECT_TRUE(r.dirty);
        EXPECT_EQ(r.createdAt, 7'000);
        EXPECT_EQ(r.updatedAt, 7'000);
    }
    EXPECT_EQ(store.db->getReminder(existing.id), existing) << "a known sync id leaves its reminder alone";

    EXPECT_TRUE(store.db->importReminders({item("a0000000-0000-4000-8000-000000000001", "first", 8'000)}).isEmpty());
    // Active here are the existing reminder, "first" and the sent one; the finished import is not
    // listed.
    EXPECT_EQ(store.db->listActive().size(), 3);
}

TEST(ImportReminders, AFailureHalfWayStoresNothing)
{
    TempStore store;
    // A trigger that refuses the third row stands for any failure mid-file
    // (a full disk, a lock lost).
    execSql(store.path(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON reminders WHEN NEW.text = 'bad' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    store.reopen();
    EXPECT_THROW(store.db->importReminders({item("a0000000-0000-4000-8000-000000000001", "one", 9'000),
                                            item("a0000000-0000-4000-8000-000000000002", "two", 9'000),
                                            item("a0000000-0000-4000-8000-000000000003", "bad", 9'000)}),
                 StoreError);
    // "one" and "two" come before the refused row, so an empty list means their inserts were
    // rolled back too.
    EXPECT_TRUE(store.db->listActive().isEmpty());
    EXPECT_NO_THROW(store.db->createReminder(1, QStringLiteral("the store still works")));
}
