// korvanta-cli export, import, settings get and sync key generate, run as the
// built program on real files, against the private Secret Service of
// support/with-keyring.
#include "recurrence/recurrence.h"
#include "support/cli_runner.h"
#include "support/temp_store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

constexpr qint64 hour = 3'600'000;

/// The lines of a message, ended as the platform's text streams end them
/// (LF, or CR LF on Windows).
QStringList lines(const QString &text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    return text.split(lineEnd, Qt::SkipEmptyParts);
}

QList<Reminder> everything(const QString &path)
{
    std::unique_ptr<ReminderDatabase> db =
        ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>());
    return db->listActive() + db->listNotes() + db->listCompleted() + db->listTrash();
}

#ifndef Q_OS_WIN
/// Python's icalendar package, as Debian ships it, reads the file the way
/// Thunderbird-compatible programs do; it prints one line per VTODO.
QString readWithPython(const QString &file)
{
    const char *script = R"py(
import sys, icalendar
calendar = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
for todo in calendar.walk('VTODO'):
    alarms = todo.walk('VALARM')
    trigger = alarms[0]['TRIGGER'].dt.isoformat() if alarms else '-'
    print(todo['UID'], todo['DUE'].dt.isoformat(), todo['STATUS'], trigger, todo['SUMMARY'], sep='|')
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    python.waitForFinished(30'000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput());
}
#endif

} // namespace

TEST(CliCalendar, ExportThenImportIntoAnEmptyStoreGivesTheSameReminders)
{
    TempStore source;
    source.time.now = systemNowMs();
    const qint64 ahead = (systemNowMs() / 1000 + 24 * 3600) * 1000; // whole seconds: iCalendar's precision
    const Reminder scheduled = source.db->createReminder(ahead, QStringLiteral("позвонить маме, в 9; \"срочно\""));
    const Reminder overdue = source.db->createReminder(ahead - 48 * hour, QStringLiteral("pay rent"));
    source.db->takeDue(source.time.now); // delivered: sent
    const Reminder done = source.db->createReminder(ahead + hour, QStringLiteral("rendez-vous à 15 h"));
    source.db->setStatus(done.id, ReminderStatus::done);
    const Reminder trashed = source.db->createReminder(ahead + 2 * hour, QStringLiteral("thrown away"));
    source.db->setStatus(trashed.id, ReminderStatus::cancelled);
    const Reminder note = source.db->createReminder(ahead + 3 * hour, QStringLiteral("a note"));
    source.db->setStatus(note.id, ReminderStatus::note);
    const QDateTime firstAt = QDateTime::fromMSecsSinceEpoch(ahead + 4 * hour);
    const Recurrence weekly = *Recurrence::make({firstAt.date(), QTime(firstAt.time().hour(), 0)},
                                                *RecurrenceRule::fromText(u"FREQ=WEEKLY;INTERVAL=2;COUNT=10"));
    source.db->createSeries(QDateTime(firstAt.date(), QTime(firstAt.time().hour(), 0)).toMSecsSinceEpoch(),
                            QStringLiteral("every other week"), weekly);
    execSql(source.path(), QStringLiteral("UPDATE reminders SET origin = 'Anna (Telegram)', origin_url = "
                                          "'https://t.me/anna' WHERE id = %1")
                               .arg(overdue.id));
    source.db.reset();
    const QList<Reminder> original = everything(source.path());

    // A name beyond ASCII, which Windows takes only through its wide-character calls.
    const QString file = source.dir.filePath(QStringLiteral("напоминания à faire.ics"));
    CliResult r = runCli({"--db", source.path(), "export", "--status", "all", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), QStringList{QStringLiteral("Exported 6 reminders to %1").arg(file)});

    // Another reader of the file sees each reminder, with the alarm at its
    // due instant where it can still fall due. (Linux only: a Windows
    // program under wine cannot start the host's Python.)
#ifndef Q_OS_WIN
    const QStringList read = lines(readWithPython(file));
    ASSERT_EQ(read.size(), 6);
    const QString dueText =
        QDateTime::fromMSecsSinceEpoch(ahead, QTimeZone::utc()).toString(u"yyyy-MM-ddTHH:mm:ss+00:00");
    EXPECT_EQ(read.filter(scheduled.syncId).join(u'\n').toStdString(),
              QStringLiteral("%1|%2|NEEDS-ACTION|%2|позвонить маме, в 9; \"срочно\"")
                  .arg(scheduled.syncId, dueText)
                  .toStdString());
    EXPECT_TRUE(read.filter(u"|COMPLETED|-|rendez-vous").size() == 1) << read.join(u'\n').toStdString();
    EXPECT_TRUE(read.filter(u"|CANCELLED|-|thrown away").size() == 1) << read.join(u'\n').toStdString();
#endif

    TempStore target;
    target.db.reset();
    r = runCli({"--db", target.path(), "import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), QStringList{QStringLiteral("Imported 6 reminders from %1").arg(file)});
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QList<Reminder> imported = everything(target.path());
    ASSERT_EQ(imported.size(), original.size());
    for (qsizetype i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].text.toStdString());
        EXPECT_EQ(imported[i].syncId, original[i].syncId);
        EXPECT_EQ(imported[i].text, original[i].text);
        EXPECT_EQ(imported[i].dueAt, original[i].dueAt);
        EXPECT_EQ(imported[i].status, original[i].status);
        EXPECT_EQ(imported[i].origin, original[i].origin);
        EXPECT_EQ(imported[i].recurrence, original[i].recurrence);
        EXPECT_TRUE(imported[i].dirty) << "queued for the next push";
    }

    // The same file again creates nothing, in the store it came from too.
    for (const QString &db : {target.path(), source.path()}) {
        r = runCli({"--db", db, "import", file, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(),
                  QJsonDocument::fromJson(R"({"created":0,"existing":6,"skipped":0,"ids":[]})").object());
    }
    EXPECT_EQ(everything(target.path()).size(), 6);
    EXPECT_EQ(everything(source.path()).size(), 6);

    // By default only what can still fall due goes out.
    r = runCli({"--db", source.path(), "export"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("BEGIN:VTODO")), 3);
    EXPECT_EQ(r.out.count(QStringLiteral("BEGIN:VALARM")), 3);
    EXPECT_EQ(r.out.count(QStringLiteral("RRULE:")), 1);
}

TEST(CliCalendar, StandardStreamsCarryTheCalendarByteForByte)
{
    TempStore source;
    const qint64 ahead = (systemNowMs() / 1000 + 24 * 3600) * 1000;
    source.db->createReminder(ahead, QStringLiteral("позвонить маме"));
    source.db->createReminder(ahead + hour, QStringLiteral("rendez-vous à 15 h"));
    source.db.reset();

    const CliResult exported = runCli({"--db", source.path(), "export"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.startsWith(u"BEGIN:VCALENDAR\r\n")) << exported.out.toStdString();
    EXPECT_TRUE(exported.out.endsWith(u"END:VCALENDAR\r\n")) << exported.out.toStdString();
    EXPECT_FALSE(exported.out.contains(u"\r\r")) << "each line ends in one CR LF";
    EXPECT_EQ(exported.out.count(u'\r'), exported.out.count(u'\n'));

    // A Ctrl-Z inside a title is read past, not taken as the end of the input.
    QString piped = exported.out;
    piped.replace(QStringLiteral("SUMMARY:позвонить"), QStringLiteral("SUMMARY:позво\x1Aнить"));
    ASSERT_NE(piped, exported.out);
    TempStore target;
    target.db.reset();
    const CliResult imported = runCli({"--db", target.path(), "import", "-"}, piped);
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(lines(imported.out), QStringList{QStringLiteral("Imported 2 reminders from standard input")});
    const QList<Reminder> back = everything(target.path());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].text, QStringLiteral("позвонить маме"));
    EXPECT_EQ(back[0].dueAt, ahead);
    EXPECT_EQ(back[1].text, QStringLiteral("rendez-vous à 15 h"));
}

TEST(CliCalendar, ImportsAnotherProgramsCalendarOnceAndSaysWhatItLeftOut)
{
    TempStore store;
    store.db.reset();
    const QString file = QStringLiteral(KORVANTA_CALENDAR_FIXTURES "/rfc5545_examples.ics");
    // The RFC's examples lie in the past, where only its open tasks remain
    // (overdue) and its series go on.
    CliResult r = runCli({"--db", store.path(), "import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out),
              QStringList{QStringLiteral("Imported 4 reminders from %1 (0 already there, 5 skipped)").arg(file)});
    const QStringList said = lines(r.err).filter(QRegularExpression(QStringLiteral("^(skipped|note)")));
    EXPECT_EQ(said.filter(QRegularExpression(QStringLiteral("^skipped VEVENT .*started in the past"))).size(), 4)
        << r.err.toStdString();
    EXPECT_EQ(said.filter(QStringLiteral("RECURRENCE-ID")).size(), 1) << r.err.toStdString();
    // The yearly anniversary comes in as a series; the last work day of the
    // month (BYSETPOS) is beyond one: its next occurrence only.
    EXPECT_EQ(said.filter(QStringLiteral("next occurrence only")).size(), 1) << r.err.toStdString();
    EXPECT_EQ(said.filter(QStringLiteral("BYSETPOS=-1")).size(), 1) << r.err.toStdString();
    const QList<Reminder> imported = everything(store.path());
    EXPECT_EQ(std::count_if(imported.begin(), imported.end(), [](const Reminder &i) { return bool(i.recurrence); }), 1);
    EXPECT_EQ(said.filter(QStringLiteral("imported as overdue")).size(), 1) << r.err.toStdString();

    r = runCli({"--db", store.path(), "import", file});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Imported 0 reminders from %1 (4 already there").arg(file)))
        << r.out.toStdString();
    EXPECT_EQ(everything(store.path()).size(), 4);
}

TEST(CliCalendar, AFileThatCannotBeReadImportsNothing)
{
    TempStore store;
    store.db->createReminder(systemNowMs() + hour, QStringLiteral("kept"));
    store.db.reset();
    const QByteArray good = "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:x\r\nDUE:20400101T100000Z\r\nEND:VTODO\r\n";
    const struct
    {
        const char *name;
        QByteArray content;
        const char *reason;
    } cases[] = {
        {"not iCalendar", "name,due\nmilk,tomorrow\n", "not an iCalendar file"},
        {"cut off", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + good + good.left(30), "cut off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = store.dir.filePath(QStringLiteral("bad.ics"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        const CliResult r = runCli({"--db", store.path(), "import", file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"nothing was imported")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    const CliResult missing = runCli({"--db", store.path(), "import", store.dir.filePath("none.ics")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"cannot read")) << missing.err.toStdString();
    EXPECT_EQ(everything(store.path()).size(), 1);
}

TEST(CliSettings, GetShowsOneSettingAndNeverASecret)
{
    TempStore store;
    store.db.reset();
    ASSERT_EQ(runCli({"--db", store.path(), "settings", "set", "evening_hour", "20"}).exitCode, 0);
    ASSERT_EQ(runCli({"--db", store.path(), "settings", "set", "sync_key", "-"}, QStringLiteral("kvt_hiddenhiddenhid"))
                  .exitCode,
              0);

    EXPECT_EQ(runCli({"--db", store.path(), "settings", "get", "evening_hour"}).out,
              QStringLiteral("evening_hour = 20\n"));
    EXPECT_EQ(runCli({"--db", store.path(), "settings", "get", "evening_hour", "--json"}).out,
              QStringLiteral("{\"key\":\"evening_hour\",\"value\":\"20\"}\n"));
    const CliResult secret = runCli({"--db", store.path(), "--json", "settings", "get", "sync_key"});
    EXPECT_EQ(secret.out, QStringLiteral("{\"key\":\"sync_key\",\"value\":null,\"set\":true}\n"));
    EXPECT_EQ(runCli({"--db", store.path(), "settings", "get", "stt_api_key", "--json"}).out,
              QStringLiteral("{\"key\":\"stt_api_key\",\"value\":null,\"set\":false}\n"));
    EXPECT_EQ(runCli({"--db", store.path(), "settings", "get", "no_such_key"}).exitCode, 2);

    const CliResult all = runCli({"--db", store.path(), "settings", "--json"});
    ASSERT_EQ(all.exitCode, 0);
    const QStringList objects = lines(all.out);
    EXPECT_EQ(objects.size(), 19);
    for (const QString &object : objects)
        EXPECT_TRUE(QJsonDocument::fromJson(object.toUtf8()).isObject()) << object.toStdString();
    EXPECT_FALSE(all.out.contains(u"kvt_hidden"));
}

TEST(CliSyncKey, GenerateStoresANewKeyPrintsItOnceAndAsksBeforeReplacingOne)
{
    TempStore store;
    store.db->createReminder(1, QStringLiteral("pushed already"));
    execSql(store.path(),
            QStringLiteral("UPDATE reminders SET dirty = 0; INSERT INTO settings VALUES ('sync_cursor', '17')"));
    store.db.reset();

    CliResult r = runCli({"--db", store.path(), "sync", "key", "generate"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString key = r.out.trimmed();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kvt_[A-Za-z0-9_-]{16}$")).match(key).hasMatch())
        << key.toStdString();
    EXPECT_TRUE(r.err.contains(u"/sync")) << r.err.toStdString();

    const QString shown = runCli({"--db", store.path(), "settings"}).out;
    EXPECT_TRUE(shown.contains(u"sync_enabled = 1")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"sync_key = (set)"));
    EXPECT_FALSE(shown.contains(key));
    {
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << "the key lives in the Secret Service";
    }
    store.reopen();
    EXPECT_EQ(store.db->getSyncCursor(), 0) << "a new key starts the feed over";
    EXPECT_TRUE(store.db->listActive().first().dirty);
    store.db.reset();

    // A key is there: replacing it needs the word for it.
    r = runCli({"--db", store.path(), "sync", "key", "generate"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"--replace")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    r = runCli({"--db", store.path(), "sync", "key", "generate", "--replace", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_NE(answer.value(u"sync_key").toString(), key);
    EXPECT_EQ(answer.value(u"sync_enabled"), QJsonValue(true));
}

TEST(CliSyncKey, WithoutASecretServiceNothingChangesAndTheMessageSaysWhatIsMissing)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("korvanta.db"));
    QProcessEnvironment noBus;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath("no-bus"));
    CliResult r = runCli({"--db", db, "sync", "key", "generate"}, {}, noBus);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty()) << "no key is shown that was not kept";
    EXPECT_TRUE(r.err.contains(u"no D-Bus session bus")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Nothing was changed")) << r.err.toStdString();
    EXPECT_TRUE(runCli({"--db", db, "settings", "get", "sync_enabled"}, {}, noBus).out.contains(u"= 0"));
}
