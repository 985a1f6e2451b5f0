// The shell completions the package installs, in bash, fish and zsh, asking
// the built korvanta-cli for the ids of a real store.
#include "support/temp_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const QString completions = QStringLiteral(KORVANTA_SOURCE_DIR "/packaging/completions");

/// A store with one active reminder, one note and one in the trash, and a
/// folder that puts the built program on PATH as `korvanta-cli`.
class ShellCompletion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        active = store.db->createReminder(systemNowMs() + 3'600'000, QStringLiteral("water the plants")).id;
        note = store.db->createReminder(systemNowMs() + 3'600'000, QStringLiteral("ideas")).id;
        store.db->setStatus(note, ReminderStatus::note);
        trashed = store.db->createReminder(systemNowMs() + 3'600'000, QStringLiteral("thrown away")).id;
        store.db->setStatus(trashed, ReminderStatus::cancelled);
        store.db.reset();
        ASSERT_TRUE(QFile::link(
            QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(QStringLiteral("src/cli/korvanta-cli")),
            bin.filePath(QStringLiteral("korvanta-cli"))));
    }

    /// Runs `script` in `shell` with the program on PATH; its output.
    QString run(const QString &shell, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), bin.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.start(shell, arguments);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString id(qint64 value) const { return QString::number(value); }

    TempStore store;
    QTemporaryDir bin;
    qint64 active = 0, note = 0, trashed = 0;
};

} // namespace

TEST_F(ShellCompletion, BashOffersCommandsOptionsKeysAndTheIdsAnActionTakes)
{
    const QString complete = QStringLiteral(
        R"(source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _korvanta_cli;
           printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')");
    const struct
    {
        QStringList words;
        QString offered;
    } cases[] = {
        {{"sn"}, QStringLiteral("snooze")},
        {{"--db", store.path(), "done", ""}, id(active) + u' ' + id(note)},
        {{"--db", store.path(), "--json", "restore", ""}, id(trashed)},
        {{"--db", store.path(), "delete", ""}, id(trashed)},
        {{"--db", store.path(), "done", id(active), ""}, QString()},
        {{"list", "c"}, QStringLiteral("completed")},
        {{"--db", store.path(), "settings", "get", "evening"}, QStringLiteral("evening_hour")},
        {{"sync", "key", ""}, QStringLiteral("generate")},
        {{"export", "--status", ""}, QStringLiteral("active all")},
        {{"parse", "--l"}, QStringLiteral("--lang")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        EXPECT_EQ(run(QStringLiteral("bash"),
                      QStringList{QStringLiteral("-c"), complete, QStringLiteral("bash"),
                                  completions + QStringLiteral("/korvanta-cli.bash"), QStringLiteral("korvanta-cli")}
                          + c.words)
                      .toStdString(),
                  c.offered.toStdString());
    }
}

TEST_F(ShellCompletion, FishOffersTheRemindersWithTheirTexts)
{
    const auto complete = [&](const QString &line) {
        return run(QStringLiteral("fish"),
                   {QStringLiteral("-c"),
                    QStringLiteral("source %1/korvanta-cli.fish; complete -C'%2'").arg(completions, line)});
    };
    EXPECT_EQ(complete(QStringLiteral("korvanta-cli --db %1 done ").arg(store.path())),
              QStringLiteral("%1\twater the plants\n%2\tideas").arg(active).arg(note));
    EXPECT_EQ(complete(QStringLiteral("korvanta-cli --db %1 delete ").arg(store.path())),
              QStringLiteral("%1\tthrown away").arg(trashed));
    EXPECT_TRUE(complete(QStringLiteral("korvanta-cli --db %1 settings get sync_").arg(store.path()))
                    .split(u'\n')
                    .contains(QStringLiteral("sync_key")));
    EXPECT_TRUE(complete(QStringLiteral("korvanta-cli imp")).startsWith(u"import\t"));
}

// zsh's completion system needs a terminal; its functions are driven here
// with the one builtin they end in, _describe, printing what it is given.
TEST_F(ShellCompletion, ZshDescribesTheRemindersAndTheSettings)
{
    const QString script = QStringLiteral(R"(
        _arguments() { return 1 }
        source %1/_korvanta-cli >/dev/null 2>&1
        _describe() { print -rl -- ${(P)${@[-1]}} }
        words=(korvanta-cli restore); typeset -A opt_args; opt_args[--db]=%2
        _korvanta_cli_reminders completed trash
        _korvanta_cli_settings | grep -c _)")
                               .arg(completions, store.path());
    const QStringList printed =
        run(QStringLiteral("zsh"), {QStringLiteral("-f"), QStringLiteral("-c"), script}).split(u'\n');
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0], QStringLiteral("%1:thrown away").arg(trashed));
    EXPECT_GE(printed[1].toInt(), 10) << "the keys with an underscore";
}
