/*
 * Runs two complete clients, each with its own temporary store and settable clock, against one
 * server and checks what crosses between them. The tests change a store directly, then call sync()
 * on chosen clients, and assert on rows, on the merges the services published, or on what the
 * server holds. The order of the sync() calls is part of each scenario: it decides which version
 * the server holds first, and a device sees another's change only in an exchange made after that
 * change was pushed.
 */
#include "core/sync/sync_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

// Due time the tests carry through sync. The bulk test adds a running number to it, so every row
// there has its own due time.
constexpr qint64 future = 1'800'000'000'000;

/// Two devices of one user syncing through one server.
class TwoStoreSync : public ::testing::Test
{
protected:
    // Both clients use the default key of SyncClient, so one link serves them both. It is made
    // before a test's first sync() call.
    TwoStoreSync() { server.linkKey(linkedKey); }

    /// The reminder with this sync id, from whichever of the four lists holds it.
    static Reminder bySyncId(SyncClient &client, const QString &syncId)
    {
        // Row ids are local to each store, so a row that came through sync can only be found on
        // the other device by its sync id. The exception fails the test when the row never
        // arrived.
        ReminderDatabase &db = *client.store.db;
        for (const QList<Reminder> &list : {db.listActive(), db.listCompleted(), db.listTrash(), db.listNotes()}) {
            for (const Reminder &reminder : list) {
                if (reminder.syncId == syncId)
                    return reminder;
            }
        }
        throw std::runtime_error("no such reminder");
    }

    // Declared before the clients because their initializers read its URL; destruction runs in
    // reverse, so the server also outlives both.
    SyncServerFixture server;
    SyncClient a{server.baseUrl()};
    SyncClient b{server.baseUrl()};
};

TEST_F(TwoStoreSync, ReminderCreatedOnOneAppearsOnTheOther)
{
    const Reminder created = a.store.db->createReminder(future, QStringLiteral("dentist at 9"));
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());
    const Reminder arrived = bySyncId(b, created.syncId);
    EXPECT_EQ(arrived.text, u"dentist at 9");
    EXPECT_EQ(arrived.dueAt, future);
    EXPECT_EQ(arrived.updatedAt, created.updatedAt);
    // A merged row must not count as a local edit, or B would offer it to the server again.
    EXPECT_FALSE(arrived.dirty);
    ASSERT_EQ(b.merges.size(), 1);
    EXPECT_EQ(b.merges[0].applied, 1);
    EXPECT_TRUE(b.merges[0].dismissIds.isEmpty());

    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(a.merges.isEmpty()) << "a device does not get its own change back";
}

TEST_F(TwoStoreSync, CompletionOnOneDeviceTakesDownTheOthersNotification)
{
    // Already past on A's clock, so takeDue picks up this one row and marks it sent. B then has to
    // receive that status, not just the text.
    const qint64 due = a.store.time.now - 60'000;
    const Reminder created = a.store.db->createReminder(due, QStringLiteral("take pills"));
    ASSERT_EQ(a.store.db->takeDue(a.store.time.now).size(), 1);
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(bySyncId(b, created.syncId).status, ReminderStatus::sent);

    // The completion needs a later change instant than the version from A, since conflicts are
    // decided by that instant.
    b.store.time.now = a.store.time.now + 5'000;
    ASSERT_TRUE(b.store.db->setStatus(bySyncId(b, created.syncId).id, ReminderStatus::done));
    ASSERT_TRUE(b.sync());
    ASSERT_TRUE(a.sync());

    EXPECT_EQ(a.store.db->getReminder(created.id)->status, ReminderStatus::done);
    ASSERT_FALSE(a.merges.isEmpty());
    // The ids to dismiss are A's own row ids, not sync ids or ids of B, because they name A's
    // notifications.
    EXPECT_EQ(a.merges.last().dismissIds, QList<qint64>{created.id});
}

TEST_F(TwoStoreSync, ConcurrentEditsResolveByChangeInstantAndTiesGoToTheServer)
{
    const Reminder created = a.store.db->createReminder(future, QStringLiteral("original"));
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());
    const qint64 idOnB = bySyncId(b, created.syncId).id;

    // The later edit wins, whichever device pushes first.
    a.store.time.now = created.updatedAt + 1'000;
    b.store.time.now = created.updatedAt + 2'000;
    ASSERT_TRUE(a.store.db->renameReminder(created.id, QStringLiteral("edited on A")));
    ASSERT_TRUE(b.store.db->renameReminder(idOnB, QStringLiteral("edited on B, later")));
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());
    // A pushed its edit at +1000 before B pushed the one at +2000, so A needs this second exchange
    // to receive the winner.
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.store.db->getReminder(created.id)->text, u"edited on B, later");
    EXPECT_EQ(b.store.db->getReminder(idOnB)->text, u"edited on B, later");

    // Same instant on both: the version the server already holds wins.
    a.store.time.now = b.store.time.now = created.updatedAt + 10'000;
    ASSERT_TRUE(a.store.db->renameReminder(created.id, QStringLiteral("tie from A")));
    ASSERT_TRUE(b.store.db->renameReminder(idOnB, QStringLiteral("tie from B")));
    ASSERT_EQ(a.store.db->getReminder(created.id)->updatedAt, b.store.db->getReminder(idOnB)->updatedAt);
    ASSERT_TRUE(a.sync());
    // The server already holds A's text with an equal instant, so B's push loses and B has to take
    // over "tie from A".
    ASSERT_TRUE(b.sync());
    ASSERT_TRUE(a.sync());
    for (SyncClient *client : {&a, &b}) {
        const Reminder row = bySyncId(*client, created.syncId);
        EXPECT_EQ(row.text, u"tie from A");
        // The losing device must drop its dirty mark too, or it would keep sending a version that
        // cannot win.
        EXPECT_FALSE(row.dirty);
    }
}

TEST_F(TwoStoreSync, ChangeMadeDuringAnExchangeStaysDirtyAndGoesOutNextTime)
{
    const Reminder created = a.store.db->createReminder(future, QStringLiteral("before"));
    server.onRequest = [&](const ReceivedRequest &) {
        server.onRequest = nullptr;
        // The edit gets a later instant than the version already on its way, so the two can be
        // told apart when the answer arrives.
        a.store.time.now += 10;
        a.store.db->renameReminder(created.id, QStringLiteral("edited while in flight"));
    };
    ASSERT_TRUE(a.sync());
    // The answer confirms only "before"; clearing the mark here would lose the newer text.
    EXPECT_TRUE(a.store.db->getReminder(created.id)->dirty);
    EXPECT_EQ(server.item(linkedKey, created.syncId).value(u"text").toString(), u"before");

    ASSERT_TRUE(a.sync());
    EXPECT_FALSE(a.store.db->getReminder(created.id)->dirty);
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(bySyncId(b, created.syncId).text, u"edited while in flight");
}

TEST_F(TwoStoreSync, FiveHundredAndOneChangesDrainInTwoExchanges)
{
    // One more than a single exchange carries: 500 rows go out in the first and the remaining one
    // in the second.
    for (int i = 0; i < 501; ++i) {
        a.store.time.now += 1;
        a.store.db->createReminder(future + i, QStringLiteral("bulk %1").arg(i));
    }
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(server.itemCount(linkedKey), 500);
    EXPECT_EQ(a.store.db->listDirtyReminders().size(), 1);
    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(a.store.db->listDirtyReminders().isEmpty());
    EXPECT_EQ(server.itemCount(linkedKey), 501);

    // Receiving is not held to that split: one sync() call brings B all 501 rows.
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(b.store.db->listActive().size(), 501);
    EXPECT_TRUE(b.store.db->listDirtyReminders().isEmpty());
}

} // namespace
} // namespace korvanta
