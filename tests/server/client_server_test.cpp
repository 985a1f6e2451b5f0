// The real korvanta-cli against the real korvanta-sync-server over loopback,
// on both storage backends: what a person with two devices, or an operator
// with several accounts, would see.
#include "server_harness.h"

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const QString aliceKey = QStringLiteral("kvt_aliceALICEalice0");
const QString aliceSecondKey = QStringLiteral("kvt_aliceSECONDkey01");
const QString bobKey = QStringLiteral("kvt_bobBOBbobBOBbob0");
constexpr qint64 due = 1'800'000'000'000;

class ClientServer : public ::testing::TestWithParam<Backend>
{
protected:
    void link(const QString &key, const QString &account)
    {
        const CliResult r =
            runAdmin(database.argument(),
                     {QStringLiteral("link"), QStringLiteral("-"), QStringLiteral("--account"), account}, key + u'\n');
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    void syncOk(Device &device)
    {
        const CliResult r = device.sync();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    qint64 idOf(Device &device, const QString &text)
    {
        for (const Reminder &reminder : device.all()) {
            if (reminder.text == text)
                return reminder.id;
        }
        ADD_FAILURE() << "no reminder " << text.toStdString();
        return 0;
    }

    TestDatabase database{GetParam()};
};

TEST_P(ClientServer, TwoStoresOfOneKeyConvergeAndTheLaterEditWins)
{
    link(aliceKey, QStringLiteral("alice"));
    ServerProcess server(database.argument());
    Device a(server.baseUrl(), aliceKey);
    Device b(server.baseUrl() + QStringLiteral("/sync/"), aliceKey); // the default URL's shape
    a.db().createReminder(due, QStringLiteral("made on A"));
    b.db().createReminder(due, QStringLiteral("made on B"));

    syncOk(a);
    syncOk(b);
    syncOk(a);
    const QStringList both{QStringLiteral("made on A"), QStringLiteral("made on B")};
    EXPECT_EQ(a.texts(), both);
    EXPECT_EQ(b.texts(), both);

    // B edits later than A; A's older edit reaches the server second.
    b.store.time.now += 10'000;
    b.db().renameReminder(idOf(b, QStringLiteral("made on A")), QStringLiteral("edited on B, later"));
    a.store.time.now += 5'000;
    a.db().renameReminder(idOf(a, QStringLiteral("made on A")), QStringLiteral("edited on A, earlier"));
    syncOk(b);
    syncOk(a);
    EXPECT_TRUE(server.waitForLog(QStringLiteral("changes=1 applied=0 rejected=1 items=1")))
        << server.log().toStdString();
    syncOk(b);

    const QStringList settled{QStringLiteral("edited on B, later"), QStringLiteral("made on B")};
    EXPECT_EQ(a.texts(), settled);
    EXPECT_EQ(b.texts(), settled);
    EXPECT_EQ(a.dirtyCount(), 0);
    EXPECT_EQ(b.dirtyCount(), 0);

    // The log tells what happened without a key or a reminder's words.
    ASSERT_EQ(server.terminate(), 0);
    const QString log = server.log();
    EXPECT_FALSE(log.contains(aliceKey));
    EXPECT_FALSE(log.contains(u"made on") || log.contains(u"edited on"));
}

TEST_P(ClientServer, TwelveHundredChangesDrainOverSeveralExchanges)
{
    link(aliceKey, QStringLiteral("alice"));
    ServerProcess server(database.argument());
    Device a(server.baseUrl(), aliceKey);
    for (int i = 0; i < 1200; ++i)
        a.db().createReminder(due + i, QStringLiteral("reminder %1").arg(i, 4, 10, QLatin1Char('0')));

    for (const int dirtyLeft : {700, 200, 0}) {
        syncOk(a);
        EXPECT_EQ(a.dirtyCount(), dirtyLeft);
    }

    Device b(server.baseUrl(), aliceKey);
    qint64 cursor = 0;
    for (const int held : {500, 1000, 1200}) {
        syncOk(b);
        EXPECT_EQ(b.all().size(), held);
        const qint64 next = b.db().getSyncCursor();
        EXPECT_GT(next, cursor);
        cursor = next;
    }
    syncOk(b);
    EXPECT_EQ(b.db().getSyncCursor(), cursor);
    EXPECT_EQ(b.texts(), a.texts());
}

TEST_P(ClientServer, AnAccountSeesOnlyItsOwnRemindersThroughEveryKey)
{
    link(aliceKey, QStringLiteral("alice"));
    link(bobKey, QStringLiteral("bob"));
    ServerProcess server(database.argument());
    Device alice(server.baseUrl(), aliceKey);
    Device bob(server.baseUrl(), bobKey);
    alice.db().createReminder(due, QStringLiteral("alice's"));
    bob.db().createReminder(due, QStringLiteral("bob's"));
    syncOk(alice);
    syncOk(bob);
    EXPECT_EQ(bob.texts(), QStringList{QStringLiteral("bob's")});

    // A new key sent to the same account: the old key keeps working.
    link(aliceSecondKey, QStringLiteral("alice"));
    Device aliceAgain(server.baseUrl(), aliceSecondKey);
    syncOk(aliceAgain);
    syncOk(alice);
    EXPECT_EQ(aliceAgain.texts(), QStringList{QStringLiteral("alice's")});
    EXPECT_EQ(alice.texts(), QStringList{QStringLiteral("alice's")});

    const CliResult accounts = runAdmin(database.argument(), {QStringLiteral("accounts")});
    ASSERT_EQ(accounts.exitCode, 0);
    EXPECT_TRUE(accounts.out.contains(QRegularExpression(QStringLiteral("^alice\tkeys 2\treminders 1\t[0-9a-f]{8} "
                                                                        "[0-9a-f]{8}$"),
                                                         QRegularExpression::MultilineOption)))
        << accounts.out.toStdString();
    EXPECT_TRUE(accounts.out.contains(u"bob\tkeys 1\treminders 1")) << accounts.out.toStdString();
    EXPECT_FALSE(accounts.out.contains(aliceKey) || accounts.out.contains(bobKey));
}

TEST_P(ClientServer, AnUnlinkedKeyShowsUnlinkedAndTheAccountKeepsItsReminders)
{
    ServerProcess server(database.argument());
    Device device(server.baseUrl(), aliceKey);
    device.db().createReminder(due, QStringLiteral("waiting to go"));

    CliResult r = device.sync();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.endsWith(u"unlinked\n")) << r.err.toStdString();
    EXPECT_EQ(device.dirtyCount(), 1);

    link(aliceKey, QStringLiteral("alice"));
    syncOk(device);
    EXPECT_EQ(device.dirtyCount(), 0);

    ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("unlink"), aliceKey}).exitCode, 0);
    r = device.sync();
    EXPECT_TRUE(r.err.endsWith(u"unlinked\n")) << r.err.toStdString();
    EXPECT_TRUE(
        runAdmin(database.argument(), {QStringLiteral("accounts")}).out.contains(u"alice\tkeys 0\treminders 1"));

    // Linking the key again finds everything; deleting the account does not.
    link(aliceKey, QStringLiteral("alice"));
    Device fresh(server.baseUrl(), aliceKey);
    syncOk(fresh);
    EXPECT_EQ(fresh.texts(), QStringList{QStringLiteral("waiting to go")});
    ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("delete-account"), QStringLiteral("alice")}).exitCode, 0);
    EXPECT_TRUE(fresh.sync().err.endsWith(u"unlinked\n"));
    EXPECT_EQ(runAdmin(database.argument(), {QStringLiteral("accounts")}).out, QStringLiteral("No accounts.\n"));
}

TEST_P(ClientServer, LinkingAKeyToAnotherAccountMovesIt)
{
    link(aliceKey, QStringLiteral("alice"));
    link(bobKey, QStringLiteral("bob"));
    ServerProcess server(database.argument());
    Device bob(server.baseUrl(), bobKey);
    bob.db().createReminder(due, QStringLiteral("bob's"));
    syncOk(bob);

    const CliResult moved = runAdmin(
        database.argument(), {QStringLiteral("link"), aliceKey, QStringLiteral("--account"), QStringLiteral("bob")});
    EXPECT_TRUE(moved.out.contains(u"from account alice to account bob")) << moved.out.toStdString();
    Device alice(server.baseUrl(), aliceKey);
    syncOk(alice);
    EXPECT_EQ(alice.texts(), QStringList{QStringLiteral("bob's")});
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientServer, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

} // namespace

namespace {

// A series made on one device moves on by Done on the other; a client from
// before series (no series keys) edits it without erasing its rule, and an
// explicit null makes it a one-off everywhere.
TEST_P(ClientServer, TwoStoresConvergeOnASeriesAndAnOlderClientKeepsItsRule)
{
    link(aliceKey, QStringLiteral("alice"));
    ServerProcess server(database.argument());
    Device a(server.baseUrl(), aliceKey);
    Device b(server.baseUrl(), aliceKey);
    const Recurrence weekly = *Recurrence::fromText(u"FREQ=WEEKLY;BYDAY=MO", u"2027-01-11T09:00:00");
    const qint64 monday = QDateTime(QDate(2027, 1, 11), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
    a.store.time.now = monday - 86'400'000;
    b.store.time.now = monday - 86'400'000;
    const Reminder made = a.db().createSeries(monday, QStringLiteral("gym"), weekly);
    syncOk(a);
    syncOk(b);
    const qint64 onB = idOf(b, QStringLiteral("gym"));
    ASSERT_EQ(b.db().getReminder(onB)->recurrence, weekly);

    b.store.time.now = monday + 60'000;
    const ReminderDatabase::Completion done = b.db().completeOccurrence(onB, b.store.time.now);
    ASSERT_TRUE(done.nextAt);
    EXPECT_EQ(*done.nextAt, monday + 7 * 86'400'000LL);
    syncOk(b);
    syncOk(a);
    const Reminder onA = *a.db().getReminder(made.id);
    EXPECT_EQ(onA.dueAt, *done.nextAt);
    EXPECT_EQ(onA.occurrenceAt, *done.nextAt);
    EXPECT_EQ(onA.status, ReminderStatus::scheduled);
    EXPECT_EQ(onA.recurrence, weekly);

    // An older client renames it: its item has no series keys.
    const QByteArray older = "{\"cursor\":0,\"changes\":[{\"sync_id\":\"" + made.syncId.toUtf8()
                             + "\",\"text\":\"gym, renamed\",\"due_at\":" + QByteArray::number(*done.nextAt)
                             + ",\"status\":\"scheduled\",\"nag_count\":0,\"created_at\":1,\"updated_at\":"
                             + QByteArray::number(onA.updatedAt + 1000) + "}]}";
    ASSERT_EQ(post(server.baseUrl() + QStringLiteral("/v1/sync"), aliceKey.toUtf8(), older).status, 200);
    syncOk(a);
    EXPECT_EQ(a.db().getReminder(made.id)->text, QStringLiteral("gym, renamed"));
    EXPECT_EQ(a.db().getReminder(made.id)->recurrence, weekly);

    // A peer that drops the rule says so with null.
    a.store.time.now += 5'000;
    a.db().setSeries(made.id, std::nullopt, *done.nextAt);
    syncOk(a);
    syncOk(b);
    EXPECT_FALSE(b.db().getReminder(onB)->recurrence);
    EXPECT_FALSE(b.db().getReminder(onB)->occurrenceAt);
}

} // namespace
