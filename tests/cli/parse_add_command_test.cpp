// korvanta-cli parse and add, run as the built program.
#include "nlp/format_when.h"
#include "support/cli_runner.h"
#include "support/temp_store.h"

#include <QDateTime>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace korvanta {
namespace {

using testing::CliResult;

/// Runs the program with TZ set to `zone`. The test program itself runs
/// against a private Secret Service, which `add` needs for the settings.
CliResult cliRun(const QStringList &arguments, const QString &input = {}, const char *zone = "UTC")
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    return testing::runCli(arguments, input, env);
}

TEST(ParseCommand, PrintsOneJsonLinePerInput)
{
    const CliResult run = cliRun({"parse", "--now", "2026-05-13T10:15", "--lang", "ru", "завтра в 9 позвонить маме"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("{\"input\": \"завтра в 9 позвонить маме\", \"text\": \"позвонить маме\", "
                                      "\"due\": \"2026-05-14T09:00:00\", \"recurrence\": null}\n"));
}

TEST(ParseCommand, ReadsEveryLineOfStandardInput)
{
    const CliResult run = cliRun({"parse", "--now", "2026-05-13T10:15:30", "--morning-hour", "7"},
                                 "buy \"milk\" friday\r\n\nno time here\nin 5 minutes");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("{\"input\": \"buy \\\"milk\\\" friday\", \"text\": \"buy \\\"milk\\\"\", "
                             "\"due\": \"2026-05-15T07:00:00\", \"recurrence\": null}\n"
                             "{\"input\": \"\", \"text\": null, \"due\": null, \"recurrence\": null}\n"
                             "{\"input\": \"no time here\", \"text\": null, \"due\": null, \"recurrence\": null}\n"
                             "{\"input\": \"in 5 minutes\", \"text\": \"\", \"due\": \"2026-05-13T10:20:30\", "
                             "\"recurrence\": null}\n"));
}

TEST(ParseCommand, UsesTheProcessTimeZone)
{
    const CliResult run = cliRun({"parse", "--now", "2026-03-28T21:00", "tonight"}, {}, "Europe/Paris");
    EXPECT_EQ(run.out, QStringLiteral("{\"input\": \"tonight\", \"text\": \"\", \"due\": \"2026-03-29T20:00:00\", "
                                      "\"recurrence\": null}\n"));
}

TEST(ParseCommand, PrintsTheRuleOfASeries)
{
    const CliResult run = cliRun({
        "parse",
        "--now",
        "2027-01-06T10:15",
        "каждый понедельник в 9 позвонить маме",
    });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("{\"input\": \"каждый понедельник в 9 позвонить маме\", \"text\": "
                                      "\"позвонить маме\", \"due\": \"2027-01-11T09:00:00\", "
                                      "\"recurrence\": \"FREQ=WEEKLY;BYDAY=MO\"}\n"));
}

TEST(ParseCommand, RejectsBadOptions)
{
    for (const QStringList &arguments :
         {QStringList{"parse", "--lang", "de", "x"}, QStringList{"parse", "--now", "tomorrow", "x"},
          QStringList{"parse", "--morning-hour", "nine", "x"}, QStringList{"parse", "--morning-hour", "30", "x"},
          QStringList{"parse", "--now"}, QStringList{"parse", "--verbose", "x"}}) {
        const CliResult run = cliRun(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        if (arguments.contains(u"--morning-hour")) {
            EXPECT_TRUE(run.err.contains(u"--morning-hour takes 6 to 11")) << run.err.toStdString();
        }
    }
}

/// A store with English settings and a 30-minute no-time default.
class AddCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.db->saveSettings(store.db->getSettings().copyWith({.defaultNoTimeMinutes = 30, .lang = AppLang::en}));
        store.db.reset();
    }

    CliResult add(const QStringList &words) { return cliRun(QStringList{"--db", store.path(), "add"} + words); }

    QList<Reminder> active()
    {
        store.reopen();
        QList<Reminder> list = store.db->listActive();
        store.db.reset();
        return list;
    }

    testing::TempStore store;
};

TEST_F(AddCommand, CreatesTheParsedReminder)
{
    const CliResult run = add({"call", "--", "mom", "tomorrow", "at", "5pm"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<Reminder> reminders = active();
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].text, QStringLiteral("call — mom"));
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(reminders[0].dueAt, Qt::UTC);
    EXPECT_EQ(due.date(), QDateTime::currentDateTimeUtc().date().addDays(1));
    EXPECT_EQ(due.time(), QTime(17, 0));
    EXPECT_TRUE(run.out.contains(QStringLiteral("call — mom · tomorrow at 17:00"))) << run.out.toStdString();
}

TEST_F(AddCommand, CreatesASeriesFromARecurrencePhrase)
{
    const CliResult run = add({"every", "monday", "at", "9", "gym"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<Reminder> reminders = active();
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].text, QStringLiteral("gym"));
    ASSERT_TRUE(reminders[0].recurrence);
    EXPECT_EQ(reminders[0].recurrence->rule.toText(), QStringLiteral("FREQ=WEEKLY;BYDAY=MO"));
    EXPECT_EQ(reminders[0].occurrenceAt, reminders[0].dueAt);
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(reminders[0].dueAt, Qt::UTC);
    EXPECT_EQ(due.date().dayOfWeek(), 1);
    EXPECT_EQ(due.time(), QTime(9, 0));
    EXPECT_TRUE(run.out.contains(QStringLiteral("gym · "))) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral(" · Every Monday\n"))) << run.out.toStdString();
}

TEST_F(AddCommand, WithoutATimeIsDueAfterTheDefaultMinutes)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const CliResult run = add({"  water", "the", "plants  "});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<Reminder> reminders = active();
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].text, QStringLiteral("water the plants"));
    EXPECT_GE(reminders[0].dueAt, before + 30 * 60'000);
    EXPECT_LE(reminders[0].dueAt, after + 30 * 60'000);
    EXPECT_TRUE(run.out.contains(formatDue(reminders[0].dueAt, AppLang::en))) << run.out.toStdString();
}

TEST_F(AddCommand, RefusesATimeWithoutATitle)
{
    const CliResult run = add({"tomorrow", "at", "9"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("what to remind about?"))) << run.err.toStdString();
    EXPECT_TRUE(active().isEmpty());
}

TEST_F(AddCommand, RefusesAnEmptyText)
{
    const CliResult run = add({"   "});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(active().isEmpty());
}

} // namespace
} // namespace korvanta
