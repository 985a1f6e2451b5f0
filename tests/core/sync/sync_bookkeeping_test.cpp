/*
 * Tests the store's side of synchronisation: which local changes are offered for pushing, when
 * they count as settled, how incoming items are merged, and how the cursor is kept. The change
 * instant links these steps: it orders the push list, tells whether a row was edited after being
 * pushed, and decides which side wins a merge. Failures are provoked with SQL triggers or refused
 * cursor writes to show that a merge is stored completely or not at all.
 */
#include "core/sync/sync_test_support.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::allowCursorWrites;
using testing::execSql;
using testing::refuseCursorWrites;
using testing::TempStore;

// Builds an incoming item. The change instant has no default because it decides the merge, and the
// fixed text lets tests recognise a row that the server's version has overwritten.
RemoteReminderDto remote(const QString &syncId, qint64 updatedAt, ReminderStatus status = ReminderStatus::scheduled,
                         qint64 dueAt = 1'800'000'000'000)
{
    return {.syncId = syncId,
            .text = QStringLiteral("from the server"),
            .origin = QStringLiteral("telegram"),
            .originUrl = std::nullopt,
            .dueAt = dueAt,
            .status = status,
            .nextNagAt = std::nullopt,
            .nagCount = 2,
            .createdAt = 1'600'000'000'000,
            .updatedAt = updatedAt};
}

TEST(SyncBookkeeping, DirtyListIsCappedAtFiveHundredOldestChangeFirstTiesById)
{
    TempStore store;
    for (int i = 0; i < 501; ++i) {
        // Integer division makes the pairs: id 1 gets offset 250, ids 2 and 3 get 249, and so on
        // down to ids 500 and 501 with 0. The newest change therefore belongs to the lowest id,
        // and sorting by id alone would fail.
        store.time.now = 1'700'000'000'000 + (500 - i) / 2; // descending instants, pairs share one
        store.db->createReminder(1'800'000'000'000, QStringLiteral("r%1").arg(i));
    }
    // Raw SQL changes the status without touching updated_at, which setStatus would advance, so
    // row 3 keeps its place in the order.
    execSql(store.path(), QStringLiteral("UPDATE reminders SET status = 'cancelled' WHERE id = 3"));

    const QList<Reminder> first = store.db->listDirtyReminders();
    ASSERT_EQ(first.size(), 500);
    // Neighbours must rise strictly by change instant and then id, which also rules out a row
    // appearing twice.
    for (qsizetype i = 1; i < first.size(); ++i) {
        const bool ordered = first[i - 1].updatedAt < first[i].updatedAt
                             || (first[i - 1].updatedAt == first[i].updatedAt && first[i - 1].id < first[i].id);
        ASSERT_TRUE(ordered) << "at " << i;
    }
    EXPECT_EQ(first.first().id, 500) << "ties go by id";
    // Id 3 is the later of the pair at offset 249, just ahead of id 1, which the cap cuts off.
    EXPECT_EQ(first.last().id, 3) << "the trash is pushed too";

    QList<std::pair<QString, qint64>> settled;
    for (const Reminder &r : first)
        settled.append({r.syncId, r.updatedAt});
    store.db->markRemindersSynced(settled);
    const QList<Reminder> rest = store.db->listDirtyReminders();
    ASSERT_EQ(rest.size(), 1);
    // Settling the first batch lets the row left out by the cap move up, so repeated rounds reach
    // everything.
    EXPECT_EQ(rest[0].id, 1);
}

TEST(SyncBookkeeping, SettlingLeavesARowChangedAfterThePushDirty)
{
    TempStore store;
    const Reminder pushed = store.db->createReminder(1'800'000'000'000, QStringLiteral("a"));
    const Reminder other = store.db->createReminder(1'800'000'000'000, QStringLiteral("b"));
    // Moves the clock so that the edit gets a later change instant than the copy held in pushed.
    store.time.now += 5;
    ASSERT_TRUE(store.db->renameReminder(pushed.id, QStringLiteral("a, edited mid-exchange")));

    // Rows settle only if both the sync id and the change instant match. The edited row no longer
    // has the pushed instant, so its newer text still waits to be sent.
    store.db->markRemindersSynced({{pushed.syncId, pushed.updatedAt}, {other.syncId, other.updatedAt}});
    EXPECT_TRUE(store.db->getReminder(pushed.id)->dirty);
    EXPECT_FALSE(store.db->getReminder(other.id)->dirty);
}

TEST(SyncBookkeeping, MergeInsertsNewItemsButNotOnesDeletedElsewhere)
{
    TempStore store;
    // The cancelled item has no local row, so there is nothing to delete and it is neither stored
    // nor counted.
    const MergeRemoteResult result = store.db->mergeRemoteReminders(
        {remote(QStringLiteral("gone"), 10, ReminderStatus::cancelled),
         remote(QStringLiteral("done"), 10, ReminderStatus::done), remote(QStringLiteral("new"), 11)});
    EXPECT_EQ(result.applied, 2);
    EXPECT_TRUE(result.dismissIds.isEmpty()) << "inserts dismiss nothing";
    EXPECT_TRUE(store.db->listTrash().isEmpty());
    ASSERT_EQ(store.db->listCompleted().size(), 1);
    // If the list were empty, value(0) would return a default reminder, and the checks below would
    // fail instead of crashing.
    const Reminder inserted = store.db->listActive().value(0);
    EXPECT_EQ(inserted.syncId, u"new");
    EXPECT_EQ(inserted.origin, u"telegram");
    EXPECT_EQ(inserted.nagCount, 2);
    EXPECT_EQ(inserted.updatedAt, 11);
    // An inserted row counts as already synced; marked dirty, it would be pushed straight back.
    EXPECT_FALSE(inserted.dirty);
    EXPECT_EQ(store.db->mergeRemoteReminders({}), MergeRemoteResult::empty());
}

TEST(SyncBookkeeping, MergeResolvesByUpdatedAtWithTheServerWinningTies)
{
    TempStore store;
    const Reminder tie = store.db->createReminder(1'800'000'000'000, QStringLiteral("local tie"));
    const Reminder newer = store.db->createReminder(1'800'000'000'000, QStringLiteral("local newer"));
    const Reminder older = store.db->createReminder(1'800'000'000'000, QStringLiteral("local older"));
    // The clock stands still while the three are created, so this one instant holds for all of
    // them.
    const qint64 at = tie.updatedAt;

    // Against the local instant, the first item is equal and wins, the second is one behind and is
    // skipped, and the third is one ahead and wins.
    const MergeRemoteResult result = store.db->mergeRemoteReminders(
        {remote(tie.syncId, at), remote(newer.syncId, at - 1), remote(older.syncId, at + 1)});
    EXPECT_EQ(result.applied, 2) << "the skipped item counts nowhere";

    const Reminder afterTie = *store.db->getReminder(tie.id);
    EXPECT_EQ(afterTie.text, u"from the server");
    EXPECT_FALSE(afterTie.dirty) << "an overwritten local change is not pushed";
    EXPECT_EQ(afterTie.syncId, tie.syncId);
    EXPECT_EQ(store.db->getReminder(newer.id)->text, u"local newer");
    // The local version that won stays dirty, so it can still reach the server.
    EXPECT_TRUE(store.db->getReminder(newer.id)->dirty);
    EXPECT_EQ(store.db->getReminder(older.id)->createdAt, 1'600'000'000'000);
}

TEST(SyncBookkeeping, OverwritesThatEndTheNotificationAreListedForDismissal)
{
    // The status and due offset of an incoming item, and whether overwriting the local reminder
    // with it should end its notification.
    struct Case
    {
        const char *name;
        ReminderStatus status;
        qint64 dueOffset;
        bool dismissed;
    };
    // A notification stays if the new version is sent, whatever its due instant, or is scheduled
    // and already due. An offset of 0 counts as due; only a scheduled reminder due strictly later
    // than now is dismissed.
    const Case cases[] = {
        {"sent, due in the past", ReminderStatus::sent, -60'000, false},
        {"sent, due in the future", ReminderStatus::sent, 60'000, false},
        {"scheduled, due in the past", ReminderStatus::scheduled, -60'000, false},
        {"scheduled, due now", ReminderStatus::scheduled, 0, false},
        {"scheduled, due in the future", ReminderStatus::scheduled, 60'000, true},
        {"done", ReminderStatus::done, -60'000, true},
        {"cancelled", ReminderStatus::cancelled, -60'000, true},
        {"note", ReminderStatus::note, -60'000, true},
    };
    for (const Case &c : cases) {
        TempStore store;
        // The local reminder is already due, as its due instant lies just before now.
        const Reminder local = store.db->createReminder(store.time.now - 1, QStringLiteral("x"));
        // The later change instant makes the incoming version win in every case, so only its
        // status and due instant vary.
        const MergeRemoteResult result = store.db->mergeRemoteReminders(
            {remote(local.syncId, local.updatedAt + 10, c.status, store.time.now + c.dueOffset)});
        EXPECT_EQ(result.applied, 1) << c.name;
        // The list carries local row ids, not sync ids.
        EXPECT_EQ(result.dismissIds, c.dismissed ? QList<qint64>{local.id} : QList<qint64>{}) << c.name;
    }
}

TEST(SyncBookkeeping, FailedMergeRollsBackEveryItem)
{
    TempStore store;
    const Reminder local = store.db->createReminder(1'800'000'000'000, QStringLiteral("keep me"));
    // The second item's insert fails after the first item's overwrite.
    execSql(store.path(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON reminders "
                                         "WHEN NEW.text = 'poison' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    RemoteReminderDto poison = remote(QStringLiteral("p"), 99);
    poison.text = QStringLiteral("poison");
    // The overwrite comes first in the list, so there is already a change to undo when the insert
    // fails.
    EXPECT_ANY_THROW(store.db->mergeRemoteReminders({remote(local.syncId, local.updatedAt + 1), poison}));
    EXPECT_EQ(store.db->getReminder(local.id)->text, u"keep me");
    // The dirty flag has to come back with the text, or the local change would never be pushed.
    EXPECT_TRUE(store.db->getReminder(local.id)->dirty);
}

TEST(SyncBookkeeping, AMergeAndTheCursorAfterItAreStoredTogetherOrNotAtAll)
{
    TempStore store;
    const Reminder local = store.db->createReminder(1'800'000'000'000, QStringLiteral("keep me"));
    // Gives the cursor a known value, so the check after the failures can tell it apart from the
    // default 0 and the refused 9.
    store.db->setSyncCursor(7);
    const QList<RemoteReminderDto> items{remote(local.syncId, local.updatedAt + 1), remote(QStringLiteral("new"), 5)};

    refuseCursorWrites(store.path());
    EXPECT_THROW(store.db->mergeRemoteRemindersAndSetCursor(items, 9), StoreError);
    EXPECT_THROW(store.db->mergeRemoteRemindersAndSetCursor({}, 9), StoreError) << "nothing to merge, still no cursor";
    const Reminder kept = *store.db->getReminder(local.id);
    EXPECT_EQ(kept.text, u"keep me") << "the overwrite was rolled back";
    EXPECT_TRUE(kept.dirty);
    EXPECT_EQ(store.db->listActive().size(), 1) << "the insert was rolled back";
    EXPECT_EQ(store.db->getSyncCursor(), 7);

    allowCursorWrites(store.path());
    // The same items apply in full this time, which also shows that the failed attempts left no
    // change instant behind that would make them lose.
    const MergeRemoteResult merged = store.db->mergeRemoteRemindersAndSetCursor(items, 9);
    EXPECT_EQ(merged.applied, 2);
    EXPECT_EQ(store.db->getReminder(local.id)->text, u"from the server");
    EXPECT_EQ(store.db->listActive().size(), 2);
    EXPECT_EQ(store.db->getSyncCursor(), 9);
    EXPECT_EQ(store.db->mergeRemoteRemindersAndSetCursor({}, 11), MergeRemoteResult::empty());
    EXPECT_EQ(store.db->getSyncCursor(), 11) << "an exchange without items still moves the cursor";
}

TEST(SyncBookkeeping, CursorDefaultsToZeroAndSurvivesAReopen)
{
    TempStore store;
    EXPECT_EQ(store.db->getSyncCursor(), 0);
    // Both values are above 2^53 and odd, so storing them as doubles would change them:
    // 9'007'199'254'740'995 would become 9'007'199'254'740'996.
    store.db->setSyncCursor(9'007'199'254'740'993);
    store.db->setSyncCursor(9'007'199'254'740'995);
    store.reopen();
    EXPECT_EQ(store.db->getSyncCursor(), 9'007'199'254'740'995);
    execSql(store.path(), QStringLiteral("UPDATE settings SET value = 'abc' WHERE key = 'sync_cursor'"));
    // A stored value that is not a number reads as 0, the same as no cursor at all.
    EXPECT_EQ(store.db->getSyncCursor(), 0);
}

} // namespace
} // namespace korvanta
