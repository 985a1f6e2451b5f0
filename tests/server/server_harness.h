#pragma once

#include "support/cli_runner.h"
#include "support/temp_store.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace korvanta::testing {

enum class Backend { sqlite, postgresql };

std::string backendName(Backend backend);

/// A fresh, empty database: a SQLite file in a temporary folder, or a new
/// database in the PostgreSQL cluster tests/server/with-postgres started.
class TestDatabase
{
public:
    explicit TestDatabase(Backend backend);
    /// The server's `--db` value.
    QString argument() const { return _argument; }
    /// Runs SQL on the database behind the server's back (sqlite3 or psql).
    void execute(const QString &sql) const;

private:
    QTemporaryDir _dir;
    QString _argument;
    /// PostgreSQL: the database's name; empty for SQLite.
    QString _name;
};

/// The built korvanta-sync-server, serving on a free loopback port until the
/// end of the test.
class ServerProcess
{
public:
    /// `wrapper`, when given, is a program and its arguments that run the
    /// server (its path and arguments follow them).
    explicit ServerProcess(const QString &db, const QStringList &extra = {}, const QStringList &wrapper = {});
    ~ServerProcess();

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    quint16 port() const { return _port; }
    qint64 pid() const { return _process.processId(); }
    /// Everything the server logged so far.
    QString log();
    /// Serves the event loop until the log holds `text`; false after 30 s.
    bool waitForLog(const QString &text);
    /// Sends SIGTERM and waits for the exit; returns the exit status.
    int terminate();
    /// Sends SIGTERM and returns at once.
    void requestStop();
    /// Waits for the server to end, serving the event loop meanwhile;
    /// returns the exit status (-1 when it had to be killed after 30 s).
    int waitForExit();

private:
    QProcess _process;
    QString _log;
    quint16 _port = 0;
};

/// Runs one administration command of korvanta-sync-server on `db`.
CliResult runAdmin(const QString &db, const QStringList &arguments, const QString &input = {});
/// Runs korvanta-sync-server with exactly these arguments until it exits.
CliResult runServerProgram(const QStringList &arguments, const QString &input = {});

/// One device: a Korvanta store set to sync with `key` (kept in the
/// settings table, as earlier releases kept it; the CLI runs without a
/// Secret Service, so that several keys can live side by side) and synced
/// by the real korvanta-cli.
class Device
{
public:
    Device(const QString &serverUrl, const QString &key);

    /// The store, opened on demand; edits move this device's clock.
    ReminderDatabase &db();
    /// One `korvanta-cli sync` (the store is closed while it runs).
    CliResult sync();
    /// Every reminder, in every list, by text.
    QList<Reminder> all();
    QStringList texts();
    int dirtyCount();

    TempStore store;
};

/// A POST to the server as any client could send it.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};
HttpAnswer post(const QString &url, const QByteArray &key, const QByteArray &body);
HttpAnswer get(const QString &url);

/// One pushed reminder as the wire carries it, due in 2027.
QByteArray change(const QString &syncId, qint64 updatedAt, const QString &text = QStringLiteral("a reminder"));
/// An exchange's body.
QByteArray body(qint64 cursor, const QList<QByteArray> &changes);

} // namespace korvanta::testing
