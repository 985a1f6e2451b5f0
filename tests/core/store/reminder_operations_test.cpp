/*
 * Checks what each operation on a reminder does to its row and in which order the lists return
 * rows. The fixture gives every test its own store with a settable clock, and its helper brings a
 * reminder into a wanted status through the store's own calls. Raw SQL is used for states awkward
 * to reach that way, such as nag counters, cleared dirty flags or odd column values. The tests
 * then read the rows back to compare fields, change instants and order.
 */
#include "support/temp_store.h"

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Reminders made in a status other than scheduled go through create and then setStatus, so their
// change instant already lies past their creation time when the clock stands still. The get helper
// dereferences the result without a check and may only be given an id that exists.
class ReminderOperations : public ::testing::Test
{
protected:
    /// A reminder in `status`, created through the store.
    qint64 reminderIn(ReminderStatus status, qint64 dueAt = 1000)
    {
        const qint64 id = db().createReminder(dueAt, QStringLiteral("r")).id;
        if (status != ReminderStatus::scheduled)
            db().setStatus(id, status);
        return id;
    }
    Reminder get(qint64 id) { return *db().getReminder(id); }
    ReminderDatabase &db() { return *store.db; }

    TempStore store;
};

} // namespace

TEST_F(ReminderOperations, CreateStoresAScheduledDirtyReminderWithFoldedDashes)
{
    store.time.now = 5000;
    // Pairs of hyphens are folded from left to right, each hyphen used once. In "a---b" the first
    // two become a dash and the third stays; "----" gives two dashes. Single hyphens and outer
    // spaces are left as typed.
    const std::pair<const char *, const char *> folds[] = {
        {"call -- mom", "call — mom"},
        {"a---b", "a—-b"},
        {"----", "——"},
        {" - x - ", " - x - "},
    };
    for (const auto &[typed, stored] : folds) {
        const Reminder r = db().createReminder(100, QString::fromUtf8(typed));
        EXPECT_EQ(r.text, QString::fromUtf8(stored));
        EXPECT_EQ(r.status, ReminderStatus::scheduled);
        EXPECT_EQ(r.dueAt, 100); // a past due instant is kept as given
        EXPECT_EQ(r.createdAt, 5000);
        EXPECT_EQ(r.updatedAt, 5000);
        EXPECT_TRUE(r.dirty);
        EXPECT_FALSE(r.origin.has_value());
        EXPECT_EQ(r.syncId.size(), 36);
    }
    EXPECT_EQ(db().renameReminder(db().listActive().first().id, QStringLiteral("x--y")), true);
    EXPECT_EQ(db().listActive().first().text, QStringLiteral("x—y"));
}

TEST_F(ReminderOperations, ChangeInstantGrowsUnderAFrozenOrBackwardClock)
{
    store.time.now = 10'000;
    const qint64 id = reminderIn(ReminderStatus::scheduled);
    execSql(store.path(), QStringLiteral("UPDATE reminders SET dirty = 0"));

    ASSERT_TRUE(db().renameReminder(id, QStringLiteral("first")));
    // The clock still reads 10'000, the instant already stored, so the change takes the previous
    // value plus one. Each later edit therefore has a larger instant than the one before, even
    // within one millisecond.
    EXPECT_EQ(get(id).updatedAt, 10'001);
    EXPECT_TRUE(get(id).dirty);
    ASSERT_TRUE(db().renameReminder(id, QStringLiteral("second")));
    EXPECT_EQ(get(id).updatedAt, 10'002);

    store.time.now = 3'000; // the clock was set back
    ASSERT_TRUE(db().snooze(id, 20'000));
    // With the clock back at 3'000 the stored 10'002 is still the larger, so the result is 10'003.
    // Once the clock is ahead again, at 50'000 below, its own value is used.
    EXPECT_EQ(get(id).updatedAt, 10'003);

    store.time.now = 50'000;
    ASSERT_TRUE(db().setStatus(id, ReminderStatus::done));
    EXPECT_EQ(get(id).updatedAt, 50'000);
}

TEST_F(ReminderOperations, GuardsByStatus)
{
    struct Case
    {
        ReminderStatus status;
        bool renamable;
        bool snoozable;
        bool restorable;
    };
    const Case cases[] = {
        {ReminderStatus::scheduled, true, true, false},  {ReminderStatus::sent, true, true, false},
        {ReminderStatus::note, true, true, false},       {ReminderStatus::done, false, false, true},
        {ReminderStatus::cancelled, false, false, true},
    };
    store.time.now = 1'000;
    for (const Case &c : cases) {
        const std::string label = name(c.status).toStdString();
        // Each operation gets a fresh reminder, because a successful snooze or restore changes the
        // status the next check depends on.
        EXPECT_EQ(db().renameReminder(reminderIn(c.status), QStringLiteral("new")), c.renamable) << label;
        EXPECT_EQ(db().snooze(reminderIn(c.status), 9'000), c.snoozable) << label;
        // The new due instant, 9'000, lies after the clock's 1'000, so a refusal here can only
        // come from the status.
        EXPECT_EQ(db().restore(reminderIn(c.status), 9'000, store.time.now), c.restorable) << label;
    }
}

TEST_F(ReminderOperations, SnoozeAndRestoreStartOverAsScheduled)
{
    const qint64 note = reminderIn(ReminderStatus::note);
    execSql(store.path(), QStringLiteral("UPDATE reminders SET nag_count = 3, next_nag_at = 77"));
    ASSERT_TRUE(db().snooze(note, 4242));
    Reminder r = get(note);
    EXPECT_EQ(r.status, ReminderStatus::scheduled);
    EXPECT_EQ(r.dueAt, 4242);
    EXPECT_EQ(r.nagCount, 0);
    EXPECT_FALSE(r.nextNagAt.has_value());

    const qint64 done = reminderIn(ReminderStatus::done);
    execSql(store.path(), QStringLiteral("UPDATE reminders SET nag_count = 2 WHERE id = %1").arg(done));
    const Reminder before = get(done);
    // The new due instant must be strictly later than now: 500 against 500 is refused and leaves
    // the row as it was, while 501 is accepted.
    EXPECT_FALSE(db().restore(done, 500, 500)); // not later than now
    EXPECT_EQ(get(done), before);
    ASSERT_TRUE(db().restore(done, 501, 500));
    r = get(done);
    EXPECT_EQ(r.status, ReminderStatus::scheduled);
    EXPECT_EQ(r.dueAt, 501);
    EXPECT_EQ(r.nagCount, 0);
}

TEST_F(ReminderOperations, SetStatusClearsThePlannedNagButKeepsTheCount)
{
    EXPECT_FALSE(db().setStatus(424242, ReminderStatus::done));
    const qint64 id = reminderIn(ReminderStatus::sent);
    execSql(store.path(), QStringLiteral("UPDATE reminders SET nag_count = 4, next_nag_at = 99"));
    // The status does not change here, yet the call still clears the planned nag.
    ASSERT_TRUE(db().setStatus(id, ReminderStatus::sent));
    EXPECT_FALSE(get(id).nextNagAt.has_value());
    EXPECT_EQ(get(id).nagCount, 4);
}

TEST_F(ReminderOperations, DeletionIgnoresStatusAndClearTrashCounts)
{
    const qint64 active = reminderIn(ReminderStatus::sent);
    reminderIn(ReminderStatus::cancelled);
    reminderIn(ReminderStatus::cancelled);
    reminderIn(ReminderStatus::done);
    EXPECT_TRUE(db().deletePermanently(active));
    EXPECT_FALSE(db().deletePermanently(active));
    EXPECT_FALSE(db().getReminder(active).has_value());
    EXPECT_EQ(db().clearTrash(), 2);
    EXPECT_EQ(db().clearTrash(), 0);
    EXPECT_EQ(db().listCompleted().size(), 1);
}

TEST_F(ReminderOperations, ListsHaveTheirOwnOrders)
{
    const auto ids = [](const QList<Reminder> &list) {
        QList<qint64> out;
        for (const Reminder &r : list)
            out << r.id;
        return out;
    };
    store.time.now = 100;
    const qint64 a = reminderIn(ReminderStatus::scheduled, 300);
    const qint64 b = reminderIn(ReminderStatus::sent, 200);
    const qint64 c = reminderIn(ReminderStatus::scheduled, 300); // same due as a: older id first
    // Active reminders go by due instant, earliest first, whatever their status: 200 comes before
    // both at 300.
    EXPECT_EQ(ids(db().listActive()), (QList<qint64>{b, a, c}));

    const qint64 d1 = reminderIn(ReminderStatus::done, 10);
    const qint64 d2 = reminderIn(ReminderStatus::done, 30);
    const qint64 d3 = reminderIn(ReminderStatus::done, 30);
    // Completed ones run the other way: latest due first, and the higher id first where the due
    // instants are equal.
    EXPECT_EQ(ids(db().listCompleted()), (QList<qint64>{d3, d2, d1}));

    store.time.now = 1'000;
    const qint64 t1 = reminderIn(ReminderStatus::scheduled);
    const qint64 t2 = reminderIn(ReminderStatus::scheduled);
    db().setStatus(t2, ReminderStatus::cancelled);
    store.time.now = 2'000;
    // The change instants are now 2'000 for t1 and 1'001 for t2, so the order follows the time of
    // trashing and not the ids.
    db().setStatus(t1, ReminderStatus::cancelled); // trashed last: shown first
    EXPECT_EQ(ids(db().listTrash()), (QList<qint64>{t1, t2}));

    const qint64 n1 = reminderIn(ReminderStatus::note);
    const qint64 n2 = reminderIn(ReminderStatus::note);
    store.time.now = 3'000;
    db().renameReminder(n1, QStringLiteral("edited later"));
    // Editing n1 gives it the later change instant but does not move it ahead of the newer note.
    EXPECT_EQ(ids(db().listNotes()), (QList<qint64>{n2, n1}));
}

TEST_F(ReminderOperations, RowsReadBackWithTheirFallbacks)
{
    // The store is not reopened after this insert, so no migration repairs the row and the
    // fallbacks have to come from reading it. The change instant of 0 reads as created_at, 777,
    // and the status 'snoozed' reads as scheduled.
    execSql(store.path(),
            QStringLiteral(
                "INSERT INTO reminders (id, sync_id, text, origin, origin_url, due_at, status, next_nag_at, nag_count, "
                "created_at, updated_at, dirty) VALUES "
                "(1, 'abc', 'old row', 'Telegram', 'https://t.me/x', 10, 'snoozed', NULL, 2, 777, 0, 0)"));
    const Reminder r = get(1);
    EXPECT_EQ(r.updatedAt, 777);
    EXPECT_EQ(r.status, ReminderStatus::scheduled);
    EXPECT_EQ(r.origin, QStringLiteral("Telegram"));
    EXPECT_EQ(r.originUrl, QStringLiteral("https://t.me/x"));
    EXPECT_EQ(r.nagCount, 2);
    EXPECT_FALSE(r.dirty);

    // sync_id can only be null in a row the migration has not yet seen.
    execSql(store.path(), QStringLiteral("UPDATE reminders SET sync_id = NULL WHERE id = 1"));
    EXPECT_EQ(get(1).syncId, QString());

    // A value of a type no field can hold: the row reads as absent.
    execSql(store.path(), QStringLiteral("UPDATE reminders SET due_at = 'soon' WHERE id = 1"));
    EXPECT_EQ(db().getReminder(1), std::nullopt);
}
