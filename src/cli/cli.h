#pragma once

#include "store/reminder_database.h"

#include <QJsonValue>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <stdexcept>

namespace korvanta::cli {

/// Exit statuses of every command.
enum ExitStatus { exitOk = 0, exitFailed = 1, exitUsage = 2 };

/// Wrong arguments: the message is printed with the usage, exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// What every command gets: its own arguments, the streams and the store.
class CliContext
{
public:
    /// `ownStore` is the program's own store file, whose secrets an earlier
    /// release kept under their names alone (see SecretServiceCredentialStore).
    CliContext(QString databasePath, QStringList arguments, QString ownStore = {}, bool json = false);

    const QStringList &arguments() const { return _arguments; }
    /// `--json` was given: every answer on standard output is JSON, one
    /// object per line; reasons for a failure stay text on standard error.
    bool json() const { return _json; }
    QTextStream &out() { return _out; }
    QTextStream &err() { return _err; }

    /// Opens the store on first use (the credential store is the user's).
    ReminderDatabase &database();
    /// This command shows or uses a secret: a session without a Secret
    /// Service is then mentioned on standard error (once), where otherwise
    /// the empty secrets go unmentioned. Call before database().
    void readsSecrets() { _readsSecrets = true; }
    /// The stored settings. On a store the program has not opened yet the
    /// language is the system locale's, as on the program's first start.
    AppSettings settings();

private:
    QString _databasePath;
    QStringList _arguments;
    QString _ownStore;
    bool _readsSecrets = false;
    bool _json = false;
    QTextStream _out;
    QTextStream _err;
    std::unique_ptr<ReminderDatabase> _database;
};

/// One sub-command: its name, a one-line synopsis and its body.
struct Command
{
    QString name;
    QString synopsis;
    std::function<int(CliContext &)> run;
};

/// Every sub-command, in the order the help lists them.
const QList<Command> &commands();

/// Pulls `--flag VALUE` out of `arguments`; nothing when absent. A flag
/// without a value is a usage error.
std::optional<QString> takeOption(QStringList &arguments, const QString &flag);
/// Pulls a bare `--flag` out of `arguments`.
bool takeFlag(QStringList &arguments, const QString &flag);

/// `text` made safe to print on a terminal: control characters (C0, DEL and
/// C1), the line and paragraph separators and the bidirectional embedding,
/// override and isolate controls are written as escapes ("\n", "\t", "\r",
/// "\x1b", "\u202e"), so a stored or received text can neither move the
/// cursor, retitle or clear the terminal, start a line of its own, nor
/// reorder the rest of its line. Everything else is kept as it is.
QString terminalSafe(const QString &text);

/// One JSON value in compact form.
QString jsonText(const QJsonValue &value);
/// A stored reminder as one JSON object: the store's column names, in the
/// store's column order (the keys `list --json` documents); a series' rule,
/// start and current occurrence as `recurrence`, `recurrence_start` and
/// `occurrence_at` (null for a one-off).
QString reminderJson(const Reminder &reminder);
/// A stored reminder as one line of `list`: "#id  date time  status  text",
/// then "↻" and the rule in words (in `lang`) for a series.
QString reminderLine(const Reminder &reminder, AppLang lang = AppLang::en);

int runAdd(CliContext &context);
int runList(CliContext &context);
int runParse(CliContext &context);
int runSettings(CliContext &context);
int runSync(CliContext &context);
int runCheckUpdate(CliContext &context);
int runShow(CliContext &context);
int runDone(CliContext &context);
int runSnooze(CliContext &context);
int runReschedule(CliContext &context);
int runRename(CliContext &context);
int runNote(CliContext &context);
int runTrash(CliContext &context);
int runRestore(CliContext &context);
int runDelete(CliContext &context);
int runExport(CliContext &context);
int runImport(CliContext &context);
int runSyncKey(CliContext &context);

} // namespace korvanta::cli
