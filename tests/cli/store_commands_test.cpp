// korvanta-cli's list and settings commands on real store files. The program
// runs against the private Secret Service of support/with-keyring.
#include "nlp/format_when.h"
#include "support/cli_runner.h"
#include "support/temp_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

QStringList lines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(CliList, PrintsEachListAsLinesOrJson)
{
    TempStore store;
    store.time.now = 1'000;
    const Reminder later = store.db->createReminder(9'000, QStringLiteral("later"));
    const Reminder sooner = store.db->createReminder(5'000, QStringLiteral("sooner \"quoted\""));
    const Reminder done = store.db->createReminder(7'000, QStringLiteral("finished"));
    store.db->setStatus(done.id, ReminderStatus::done);
    store.db.reset();

    CliResult r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList active = lines(r.out);
    ASSERT_EQ(active.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(active[0].toUtf8()).object();
    EXPECT_EQ(first.keys(),
              (QStringList{"created_at", "dirty", "due_at", "id", "nag_count", "next_nag_at", "occurrence_at", "origin",
                           "origin_url", "recurrence", "recurrence_start", "status", "sync_id", "text", "updated_at"}));
    EXPECT_TRUE(first.value(u"recurrence").isNull());
    EXPECT_TRUE(active[0].startsWith(QStringLiteral("{\"id\":%1,\"sync_id\":").arg(sooner.id)));
    EXPECT_EQ(first.value(u"text").toString(), QStringLiteral("sooner \"quoted\""));
    EXPECT_EQ(first.value(u"due_at").toInteger(), 5'000);
    EXPECT_TRUE(first.value(u"next_nag_at").isNull());
    EXPECT_EQ(first.value(u"dirty"), QJsonValue(true));
    EXPECT_EQ(QJsonDocument::fromJson(active[1].toUtf8()).object().value(u"id").toInteger(), later.id);

    r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("list"), QStringLiteral("completed")});
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(lines(r.out).size(), 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("finished")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("done")));
}

TEST(CliList, ShowsTheRuleOfASeriesInWordsAndInJson)
{
    TempStore store;
    store.db->saveSettings(store.db->getSettings().copyWith({.lang = AppLang::fr}));
    const Recurrence series = *Recurrence::fromText(u"FREQ=WEEKLY;BYDAY=MO", u"2027-01-11T09:00:00");
    const Reminder created = store.db->createSeries(5'000, QStringLiteral("gym"), series);
    // The words a card uses, with how many times are left.
    const QDateTime pillsStart(QDate(2027, 1, 12), QTime(8, 0));
    store.db->createSeries(pillsStart.addDays(1).toMSecsSinceEpoch(), QStringLiteral("pills"),
                           *Recurrence::fromText(u"FREQ=DAILY;COUNT=3", u"2027-01-12T08:00:00"));
    store.db.reset();

    CliResult r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("list")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("gym  \u21BB Tous les lundis\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("pills  \u21BB Tous les jours, encore 2 fois\n"))) << r.out.toStdString();

    r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("list"), QStringLiteral("--json")});
    QJsonObject record;
    for (const QString &line : lines(r.out)) {
        const QJsonObject item = QJsonDocument::fromJson(line.toUtf8()).object();
        if (item.value(u"id").toInteger() == created.id)
            record = item;
    }
    EXPECT_EQ(record.value(u"id").toInteger(), created.id);
    EXPECT_EQ(record.value(u"recurrence").toString(), QStringLiteral("FREQ=WEEKLY;BYDAY=MO"));
    EXPECT_EQ(record.value(u"recurrence_start").toString(), QStringLiteral("2027-01-11T09:00:00"));
    EXPECT_EQ(record.value(u"occurrence_at").toInteger(), 5'000);
}

// A synced text may carry terminal commands; the human-readable list shows
// them as escapes on the reminder's own line.
TEST(CliList, PrintsControlAndBidiCharactersAsEscapes)
{
    struct Case
    {
        const char *name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Привет café 🙂 \\ ok"), QStringLiteral("Привет café 🙂 \\ ok")},
        {"terminal title",
         QStringLiteral("a\x1b]0;owned\x07"
                        "b"),
         QStringLiteral("a\\x1b]0;owned\\x07b")},
        {"clear screen", QStringLiteral("\x1b[2J\x1b[Hclean"), QStringLiteral("\\x1b[2J\\x1b[Hclean")},
        {"forged line", QStringLiteral("x\r\n#99  2030-01-01 09:00  scheduled  forged"),
         QStringLiteral("x\\r\\n#99  2030-01-01 09:00  scheduled  forged")},
        {"tab, delete and C1", QStringLiteral("t\tu\x7f\u009b2Jv"), QStringLiteral("t\\tu\\x7f\\x9b2Jv")},
        {"right-to-left override", QStringLiteral("\u202egnp.exe"), QStringLiteral("\\u202egnp.exe")},
        {"isolate and separator", QStringLiteral("a\u2066b\u2069c\u2028d"),
         QStringLiteral("a\\u2066b\\u2069c\\u2028d")},
    };
    TempStore store;
    store.time.now = 1'000;
    QList<qint64> ids;
    for (const Case &c : cases)
        ids << store.db->createReminder(5'000 + ids.size(), c.text).id;
    store.db.reset();

    const CliResult r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("list")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList shown = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), std::size(cases)) << "one line per reminder";
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i].startsWith(QStringLiteral("#%1  ").arg(ids[i]))) << cases[i].name;
        EXPECT_TRUE(shown[i].endsWith(QStringLiteral("  ") + cases[i].shown))
            << cases[i].name << ": " << shown[i].toStdString();
    }

    // The machine-readable form keeps the text exactly.
    const CliResult json =
        runCli({QStringLiteral("--db"), store.path(), QStringLiteral("list"), QStringLiteral("--json")});
    const QStringList records = lines(json.out);
    ASSERT_EQ(records.size(), std::size(cases));
    for (qsizetype i = 0; i < records.size(); ++i)
        EXPECT_EQ(QJsonDocument::fromJson(records[i].toUtf8()).object().value(u"text").toString(), cases[i].text)
            << cases[i].name;
}

TEST(CliList, UsageErrorsExitWithTwo)
{
    TempStore store;
    const QList<QStringList> cases = {
        {QStringLiteral("--db"), store.path(), QStringLiteral("list"), QStringLiteral("archive")},
        {QStringLiteral("--db"), store.path(), QStringLiteral("fly")},
        {QStringLiteral("--db"), store.path(), QStringLiteral("add"), QStringLiteral("--urgent"), QStringLiteral("x")},
        {QStringLiteral("--frobnicate")},
        {QStringLiteral("--db")},
        {},
    };
    for (const QStringList &arguments : cases) {
        const CliResult r = runCli(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: korvanta-cli"))) << r.err.toStdString();
    }
    EXPECT_TRUE(
        runCli({QStringLiteral("--frobnicate")}).err.startsWith(u"korvanta-cli: unknown option \"--frobnicate\""));
    store.reopen();
    EXPECT_TRUE(store.db->listActive().isEmpty()) << "add with an unknown option made a reminder";
}

TEST(CliHelp, HelpAndVersionAnswerWithoutAStore)
{
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    const CliResult help = runCli({QStringLiteral("--help")}, {}, environment);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(u"Usage: korvanta-cli")) << help.out.toStdString();
    const CliResult version = runCli({QStringLiteral("--version")}, {}, environment);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(u"korvanta-cli ")) << version.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("korvanta/korvanta.db"))));
}

TEST(CliList, AStoreThatIsNotADatabaseFailsCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    const CliResult r = runCli({QStringLiteral("--db"), path, QStringLiteral("list")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
    EXPECT_EQ(lines(r.err).size(), 1) << r.err.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(8192, 'x'));
}

TEST(CliSettings, ShowsEveryKeyAndHidesSecrets)
{
    TempStore store;
    store.db.reset();
    const QString key = QStringLiteral("super-secret-sync-key-123");
    CliResult r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("settings"), QStringLiteral("set"),
                          QStringLiteral("sync_key"), QStringLiteral("-")},
                         key + u'\n');
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(key));

    r = runCli({QStringLiteral("--db"), store.path(), QStringLiteral("settings")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList shown = lines(r.out);
    ASSERT_EQ(shown.size(), 19);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("lang = "))) << shown.first().toStdString();
    EXPECT_EQ(shown.last(), QStringLiteral("login_start_offered = 0"));
    EXPECT_TRUE(shown.contains(QStringLiteral("sync_key = (set)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("stt_api_key = (not set)")));
    EXPECT_FALSE(r.out.contains(key));

    // Another store of the same user has no key of its own.
    const QString other = store.dir.filePath(QStringLiteral("other.db"));
    r = runCli({QStringLiteral("--db"), other, QStringLiteral("settings")});
    EXPECT_TRUE(lines(r.out).contains(QStringLiteral("sync_key = (not set)"))) << r.out.toStdString();

    // The key went to the keyring, not into the file.
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(key.toUtf8()));
}

TEST(CliSettings, SetGoesThroughTheStoreRules)
{
    TempStore store;
    store.db->createReminder(1, QStringLiteral("pushed already"));
    execSql(store.path(),
            QStringLiteral("UPDATE reminders SET dirty = 0; INSERT INTO settings VALUES ('sync_cursor', '17')"));
    store.db.reset();
    const auto set = [&](const char *key, const char *value) {
        return runCli({QStringLiteral("--db"), store.path(), QStringLiteral("settings"), QStringLiteral("set"),
                       QString::fromUtf8(key), QString::fromUtf8(value)});
    };
    EXPECT_EQ(set("persistent_nags", "false").exitCode, 0);
    EXPECT_EQ(set("default_morning_hour", "7").exitCode, 0);
    EXPECT_EQ(set("sync_server_url", "https://other.example/sync").exitCode, 0);

    store.reopen();
    const AppSettings s = store.db->getSettings();
    EXPECT_FALSE(s.persistentNags);
    EXPECT_EQ(s.defaultMorningHour, 7);
    EXPECT_TRUE(store.db->listActive().first().dirty); // the endpoint changed
    store.db.reset();

    // What the settings dialog would not offer is refused, naming what it would.
    const struct
    {
        const char *key;
        const char *value;
        const char *allowed;
    } refused[] = {
        {"no_such_key", "1", "unknown setting"},
        {"default_morning_hour", "7am", "(allowed: 6 to 11)"},
        {"default_morning_hour", "99", "(allowed: 6 to 11)"},
        {"evening_hour", "-5", "(allowed: 17 to 22)"},
        {"default_no_time_minutes", "20", "(allowed: 5, 10, 15, 30 or 60)"},
        {"sync_server_url", "not a url", "(allowed: an http:// or https:// address)"},
        {"stt_base_url", "ftp://files.example", "(allowed: an http:// or https:// address)"},
        {"persistent_nags", "yes", "(allowed: 1, 0, true or false)"},
        {"visual_style", "CyberMono", "(allowed: classic, editorial or cyberMono)"},
        {"lang", "de", "(allowed: ru, en or fr)"},
    };
    for (const auto &r : refused) {
        const CliResult run = set(r.key, r.value);
        EXPECT_EQ(run.exitCode, 2) << r.key << " " << r.value;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(r.allowed))) << run.err.toStdString();
    }
    store.reopen();
    EXPECT_EQ(store.db->getSettings(), s) << "a refused value changes nothing";
}

// The Secret Service is a D-Bus service, which a Linux session may lack;
// Windows' Credential Manager is always there.
#ifndef Q_OS_WIN
TEST(CliSettings, WithoutASecretServiceOnlyStoringASecretFails)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("korvanta.db"));
    QProcessEnvironment noBus;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath("no-bus"));

    const CliResult shown = runCli({"--db", db, "settings"}, {}, noBus);
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("lang"))) << shown.out.toStdString();

    const CliResult lang = runCli({"--db", db, "settings", "set", "lang", "fr"}, {}, noBus);
    EXPECT_EQ(lang.exitCode, 0) << lang.err.toStdString();

    const CliResult key =
        runCli({"--db", db, "settings", "set", "sync_key", "-"}, QStringLiteral("kvt_secretsecretsecret"), noBus);
    EXPECT_EQ(key.exitCode, 1);
    EXPECT_TRUE(key.err.contains(QStringLiteral("no Secret Service"))) << key.err.toStdString();
    EXPECT_FALSE(key.err.contains(QStringLiteral("kvt_secret"))) << "the key never appears in an error";

    // Only a command that shows or uses a secret mentions the missing service.
    EXPECT_TRUE(shown.err.contains(QStringLiteral("No Secret Service"))) << shown.err.toStdString();
    EXPECT_EQ(lang.err, QString());
    const CliResult added = runCli({"--db", db, "add", "call mom in 10 minutes"}, {}, noBus);
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.err, QString());
    const CliResult listed = runCli({"--db", db, "list"}, {}, noBus);
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, QString());
    EXPECT_TRUE(runCli({"--db", db, "settings"}, {}, noBus).out.contains(QStringLiteral("fr")));
}
#endif

TEST(CliLanguage, OnAStoreTheProgramHasNotOpenedFollowsTheSystemLocale)
{
    struct Case
    {
        const char *locale;
        AppLang lang;
    };
    for (const Case c : {Case{"en_US.UTF-8", AppLang::en}, Case{"C", AppLang::en}, Case{"fr_FR.UTF-8", AppLang::fr},
                         Case{"ru_RU.UTF-8", AppLang::ru}}) {
        SCOPED_TRACE(c.locale);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("korvanta.db"));
        QProcessEnvironment locale;
        locale.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
        locale.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));

        const CliResult added = runCli({"--db", db, "add", "water the plants"}, {}, locale);
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
        std::unique_ptr<ReminderDatabase> store =
            ReminderDatabase::openFile(db, std::make_shared<InMemoryCredentialStore>());
        const QList<Reminder> active = store->listActive();
        store.reset();
        ASSERT_EQ(active.size(), 1);
        const QString expected =
            QStringLiteral("#%1  water the plants · %2\n").arg(active[0].id).arg(formatDue(active[0].dueAt, c.lang));
        EXPECT_EQ(added.out.toStdString(), expected.toStdString());

        const CliResult shown = runCli({"--db", db, "settings"}, {}, locale);
        ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_EQ(lines(shown.out).value(0).toStdString(), "lang = " + name(c.lang).toStdString());
    }
}
