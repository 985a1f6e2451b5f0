// korvanta-cli's actions on one reminder, run as the built program on real
// store files, in every state a reminder can be in.
#include "actions/reminder_action_rules.h"
#include "nlp/parse_reminder.h"
#include "support/cli_runner.h"
#include "support/temp_store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

constexpr ReminderStatus allStatuses[] = {ReminderStatus::scheduled, ReminderStatus::sent, ReminderStatus::done,
                                          ReminderStatus::cancelled, ReminderStatus::note};
constexpr qint64 minute = 60'000;

/// A store with one reminder in `status`, due `dueIn` from now, closed so
/// the program has the file to itself.
struct OneReminder
{
    explicit OneReminder(ReminderStatus status, qint64 dueIn = 2 * 24 * 60 * minute)
    {
        store.time.now = systemNowMs() - 10 * minute;
        reminder = store.db->createReminder(systemNowMs() + dueIn, QStringLiteral("water the plants"));
        if (status != ReminderStatus::scheduled)
            store.db->setStatus(reminder.id, status);
        reminder = *store.db->getReminder(reminder.id);
        store.db.reset();
    }
    CliResult run(QStringList arguments)
    {
        arguments.replaceInStrings(QStringLiteral("ID"), QString::number(reminder.id));
        return runCli(QStringList{QStringLiteral("--db"), store.path()} + arguments);
    }
    std::optional<Reminder> stored()
    {
        store.reopen();
        std::optional<Reminder> r = store.db->getReminder(reminder.id);
        store.db.reset();
        return r;
    }

    TempStore store;
    Reminder reminder;
};

QJsonObject jsonLine(const QString &out)
{
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1) << out.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(lines.value(0).toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    return document.object();
}

} // namespace

// Each action takes the states the program's own action takes; any other
// state is refused with status 1 and the reminder stays exactly as it was.
TEST(CliActions, TakeTheStatesTheProgramsActionsTake)
{
    const struct
    {
        QStringList arguments;
        QList<ReminderStatus> takes;
        std::optional<ReminderStatus> after; ///< nothing: the same state as before
    } actions[] = {
        {{"done", "ID"}, {allStatuses, allStatuses + 5}, ReminderStatus::done},
        {{"note", "ID"}, {allStatuses, allStatuses + 5}, ReminderStatus::note},
        {{"trash", "ID"}, {allStatuses, allStatuses + 5}, ReminderStatus::cancelled},
        {{"show", "ID"}, {allStatuses, allStatuses + 5}, std::nullopt},
        {{"snooze", "ID", "30"},
         {ReminderStatus::scheduled, ReminderStatus::sent, ReminderStatus::note},
         ReminderStatus::scheduled},
        {{"reschedule", "ID", "2031-06-01T09:00"},
         {ReminderStatus::scheduled, ReminderStatus::sent, ReminderStatus::note},
         ReminderStatus::scheduled},
        {{"rename", "ID", "feed", "the", "cat"},
         {ReminderStatus::scheduled, ReminderStatus::sent, ReminderStatus::note},
         std::nullopt},
        {{"restore", "ID"}, {ReminderStatus::done, ReminderStatus::cancelled}, ReminderStatus::scheduled},
        {{"delete", "ID"}, {ReminderStatus::cancelled}, std::nullopt},
    };
    for (const auto &action : actions) {
        for (const ReminderStatus status : allStatuses) {
            SCOPED_TRACE(action.arguments.join(u' ').toStdString() + " on " + name(status).toStdString());
            OneReminder one(status);
            const CliResult r = one.run(action.arguments);
            const std::optional<Reminder> after = one.stored();
            if (!action.takes.contains(status)) {
                EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
                EXPECT_TRUE(r.out.isEmpty());
                EXPECT_TRUE(r.err.contains(QStringLiteral("#%1 is ").arg(one.reminder.id))) << r.err.toStdString();
                EXPECT_EQ(after, one.reminder) << "refused: the store is unchanged";
                continue;
            }
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            if (action.arguments.first() == u"delete") {
                EXPECT_FALSE(after);
                continue;
            }
            ASSERT_TRUE(after);
            EXPECT_EQ(after->status, action.after.value_or(status));
            EXPECT_TRUE(r.out.contains(QStringLiteral("#%1").arg(one.reminder.id))) << r.out.toStdString();
            if (action.arguments.first() == u"rename") {
                EXPECT_EQ(after->text, QStringLiteral("feed the cat"));
            }
            if (action.arguments.first() == u"reschedule") {
                EXPECT_EQ(after->dueAt, QDateTime(QDate(2031, 6, 1), QTime(9, 0)).toMSecsSinceEpoch());
            }
            if (action.arguments.first() != u"show") {
                EXPECT_GT(after->updatedAt, one.reminder.updatedAt) << "the change rule";
            }
        }
    }
}

TEST(CliActions, FollowTheProgramsClampingAndRestoreRules)
{
    const struct
    {
        const char *name;
        ReminderStatus status;
        qint64 dueIn;
        QStringList arguments;
        qint64 expectedFromNow; ///< the new due instant, from the moment the program ran
    } cases[] = {
        {"snooze by 0 is by a minute", ReminderStatus::sent, -minute, {"snooze", "ID", "0"}, minute},
        {"snooze beyond 30 days is by 30 days",
         ReminderStatus::scheduled,
         minute,
         {"snooze", "ID", "100000"},
         reminder_action_rules::maxSnoozeMinutes * minute},
        {"restore past its time comes back in 15 minutes",
         ReminderStatus::cancelled,
         -minute,
         {"restore", "ID"},
         15 * minute},
        {"restore at a given moment",
         ReminderStatus::done,
         -minute,
         {"restore", "ID", "in", "2", "hours"},
         120 * minute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OneReminder one(c.status, c.dueIn);
        const qint64 before = systemNowMs();
        const CliResult r = one.run(c.arguments);
        const qint64 after = systemNowMs();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const Reminder stored = *one.stored();
        EXPECT_EQ(stored.status, ReminderStatus::scheduled);
        EXPECT_GE(stored.dueAt, before + c.expectedFromNow - 1000); // a phrase keeps whole seconds
        EXPECT_LE(stored.dueAt, after + c.expectedFromNow);
    }

    // A restored reminder whose time is still ahead keeps it.
    OneReminder ahead(ReminderStatus::cancelled);
    ASSERT_EQ(ahead.run({"restore", "ID"}).exitCode, 0);
    EXPECT_EQ(ahead.stored()->dueAt, ahead.reminder.dueAt);
}

TEST(CliActions, RescheduleReadsAPhraseAsTheRescheduleDialogDoes)
{
    OneReminder one(ReminderStatus::sent, -minute);
    const std::optional<QDateTime> expected = parseWhen(QStringLiteral("tomorrow at 7pm"), 9, AppLang::en);
    ASSERT_TRUE(expected);
    // The id as list prints it, and the settings' language (en, from the
    // test's locale).
    const CliResult r = one.run({"reschedule", "#ID", "tomorrow", "at", "7pm"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(one.stored()->dueAt, expected->toMSecsSinceEpoch());
    EXPECT_TRUE(r.out.startsWith(u"Rescheduled: #")) << r.out.toStdString();
}

// Done on a series moves it to its next occurrence; a rescheduling phrase
// that says how it repeats gives it a new rule.
TEST(CliActions, DoneMovesASeriesOnAndATypedSeriesReplacesItsRule)
{
    OneReminder one(ReminderStatus::scheduled);
    CliResult r = one.run({"reschedule", "ID", "every", "day", "at", "23:30"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Reminder series = *one.stored();
    ASSERT_TRUE(series.recurrence);
    EXPECT_EQ(series.recurrence->rule.toText(), QStringLiteral("FREQ=DAILY"));

    r = one.run({"--json", "done", "ID"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Reminder moved = *one.stored();
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    EXPECT_EQ(moved.dueAt, QDateTime::fromMSecsSinceEpoch(series.dueAt).addDays(1).toMSecsSinceEpoch());
    EXPECT_EQ(jsonLine(r.out).value(u"recurrence").toString(), QStringLiteral("FREQ=DAILY"));
}

TEST(CliActions, FindAReminderByItsSyncIdToo)
{
    OneReminder one(ReminderStatus::scheduled);
    const CliResult r = one.run({"--json", "done", one.reminder.syncId.toUpper()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(jsonLine(r.out).value(u"id").toInteger(), one.reminder.id);
    EXPECT_EQ(one.stored()->status, ReminderStatus::done);
}

TEST(CliActions, RefuseBadInputWithTheReasonAndLeaveTheStoreAsItWas)
{
    const struct
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        const char *reason;
    } cases[] = {
        {"an id that does not exist", {"done", "424242"}, 1, "there is no reminder #424242"},
        {"an unknown sync id", {"trash", "00000000-0000-4000-8000-000000000000"}, 1, "no reminder with the sync id"},
        {"negative minutes", {"snooze", "ID", "-5"}, 1, "a snooze goes forward"},
        {"minutes that are not a number", {"snooze", "ID", "soon"}, 2, "whole minutes"},
        {"reschedule to the past", {"reschedule", "ID", "2020-01-01T09:00"}, 1, "is in the past"},
        {"a phrase with no moment", {"reschedule", "ID", "whenever"}, 1, "names no moment ahead"},
        {"reschedule without a time", {"reschedule", "ID"}, 2, "a time is needed"},
        {"rename to nothing", {"rename", "ID", "  "}, 2, "needs the new text"},
        {"no id", {"done"}, 2, "needs the id"},
        {"more than an id", {"done", "ID", "now"}, 2, "takes no argument after the id"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OneReminder one(ReminderStatus::scheduled);
        const CliResult r = one.run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(one.stored(), one.reminder);
    }

    // Restoring to a given moment in the past restores nothing.
    OneReminder done(ReminderStatus::done);
    const CliResult r = done.run({"restore", "ID", "2020-01-01 09:00"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"is in the past")) << r.err.toStdString();
    EXPECT_EQ(done.stored(), done.reminder);
}

TEST(CliActions, RenameToTheSameTextChangesNothingAndFoldsDashes)
{
    OneReminder one(ReminderStatus::note);
    CliResult r = one.run({"rename", "ID", "  water the plants "});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(u"Unchanged: ")) << r.out.toStdString();
    EXPECT_EQ(one.stored(), one.reminder);

    r = one.run({"rename", "ID", "water -- then feed"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(one.stored()->text, QStringLiteral("water — then feed"));
}

// Every answer on standard output is one JSON object per line, with the
// keys `list --json` documents for a reminder.
TEST(CliJson, AddAndParseAnswerInJsonToo)
{
    TempStore store;
    store.db.reset();
    CliResult r = runCli({"--db", store.path(), "add", "--json", "pay", "rent", "in", "2", "hours"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject added = jsonLine(r.out);
    EXPECT_EQ(added.value(u"text").toString(), QStringLiteral("pay rent"));
    EXPECT_EQ(added.value(u"status").toString(), QStringLiteral("scheduled"));

    r = runCli({"--json", "parse", "--now", "2026-05-13T10:15", "call mom tomorrow at 9"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(jsonLine(r.out).value(u"due").toString(), QStringLiteral("2026-05-14T09:00:00"));
}

TEST(CliJson, EveryActionAnswersWithTheReminderAsItIsNow)
{
    const QStringList reminderKeys = {"created_at",       "dirty",         "due_at",  "id",         "nag_count",
                                      "next_nag_at",      "occurrence_at", "origin",  "origin_url", "recurrence",
                                      "recurrence_start", "status",        "sync_id", "text",       "updated_at"};
    const struct
    {
        QStringList arguments;
        ReminderStatus from;
        const char *status;
    } cases[] = {
        {{"show", "ID", "--json"}, ReminderStatus::scheduled, "scheduled"},
        {{"done", "ID", "--json"}, ReminderStatus::sent, "done"},
        {{"--json", "snooze", "ID", "10"}, ReminderStatus::sent, "scheduled"},
        {{"reschedule", "--json", "ID", "2031-01-01T08:00"}, ReminderStatus::note, "scheduled"},
        {{"rename", "ID", "--json", "new"}, ReminderStatus::scheduled, "scheduled"},
        {{"note", "ID", "--json"}, ReminderStatus::scheduled, "note"},
        {{"trash", "ID", "--json"}, ReminderStatus::scheduled, "cancelled"},
        {{"restore", "ID", "--json"}, ReminderStatus::cancelled, "scheduled"},
        {{"delete", "ID", "--json"}, ReminderStatus::cancelled, "cancelled"}, // as it was
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        OneReminder one(c.from);
        const CliResult r = one.run(c.arguments);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject object = jsonLine(r.out);
        EXPECT_EQ(object.keys(), reminderKeys);
        EXPECT_EQ(object.value(u"id").toInteger(), one.reminder.id);
        EXPECT_EQ(object.value(u"status").toString(), QLatin1String(c.status));
    }
}
