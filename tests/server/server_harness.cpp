/*
 * Starts the built sync server and throwaway databases for tests, and talks to the server as a
 * bare HTTP client or as a desktop device. A test makes a TestDatabase, passes its argument() to
 * runAdmin() and ServerProcess, then posts what change() and body() build, or syncs a Device
 * against baseUrl(). ServerProcess learns of readiness, its port and the stop from the log it
 * collects from standard error. Each Device has a store of its own, which must be closed while
 * another program works on the file. Failures while setting up throw; later steps return results
 * for the test to check.
 */
#include "server_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMultiMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace korvanta::testing {

namespace {

// With the variable unset, the path is taken relative to the working directory.
QString builtProgram(const QString &relative)
{
    return QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(relative);
}

QString serverProgram()
{
    return builtProgram(QStringLiteral("src/server/korvanta-sync-server"));
}

// Blocks until the reply is done. The check before the loop matters because a reply that has
// already finished will not emit its signal again, and the loop would never quit. Without an HTTP
// answer the status is 0.
HttpAnswer await(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

// Built on first use, so the application object exists by then, and shared by all blocking
// requests.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager manager;
    return manager;
}

} // namespace

// Also used as a test name suffix, where GoogleTest accepts only letters, digits and underscores.
std::string backendName(Backend backend)
{
    return backend == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

// For SQLite this only chooses a path inside the temporary folder. For PostgreSQL it runs createdb
// and throws on failure, so a test never starts on a half-made database.
TestDatabase::TestDatabase(Backend backend)
{
    if (backend == Backend::sqlite) {
        _argument = _dir.filePath(QStringLiteral("sync.db"));
        return;
    }
    const QString socket = qEnvironmentVariable("KORVANTA_TEST_PG_SOCKET");
    const QString bin = qEnvironmentVariable("KORVANTA_TEST_PG_BIN");
    if (socket.isEmpty() || bin.isEmpty())
        throw std::runtime_error("no PostgreSQL cluster: run this program through tests/server/with-postgres");
    // The process id separates test programs running side by side and the counter separates
    // databases within one, as in korvanta_4711_1 and korvanta_4711_2.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("korvanta_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    QProcess createdb;
    createdb.start(QDir(bin).filePath(QStringLiteral("createdb")),
                   {QStringLiteral("-h"), socket, QStringLiteral("-U"), QStringLiteral("postgres"), name});
    if (!createdb.waitForFinished(60'000) || createdb.exitCode() != 0)
        throw std::runtime_error("createdb failed: " + createdb.readAllStandardError().toStdString());
    // The part after @ is left empty because the host is a socket folder whose slashes do not fit
    // there; libpq takes it from the host parameter.
    _argument = QStringLiteral("postgresql://postgres@/%1?host=%2").arg(name, socket);
    // A non-empty name is what makes execute() choose psql.
    _name = name;
}

void TestDatabase::execute(const QString &sql) const
{
    if (_name.isEmpty()) {
        execSql(_argument, sql);
        return;
    }
    // ON_ERROR_STOP makes a failing statement end psql with a non-zero code, which is then thrown
    // with psql's own message.
    QProcess psql;
    psql.start(QDir(qEnvironmentVariable("KORVANTA_TEST_PG_BIN")).filePath(QStringLiteral("psql")),
               {QStringLiteral("-h"), qEnvironmentVariable("KORVANTA_TEST_PG_SOCKET"), QStringLiteral("-U"),
                QStringLiteral("postgres"), QStringLiteral("-d"), _name, QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
    if (!psql.waitForFinished(60'000) || psql.exitCode() != 0)
        throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString());
}

// Returns once the server has logged that it listens, so baseUrl() is usable straight away;
// otherwise it throws with the log so far.
ServerProcess::ServerProcess(const QString &db, const QStringList &extra, const QStringList &wrapper)
{
    // The waits for new data follow the current read channel, and the log comes on standard error.
    _process.setReadChannel(QProcess::StandardError);
    // Port 0 lets the system pick a free port, so several servers can run at once; the chosen one
    // is read from the log below.
    const QStringList arguments =
        QStringList{QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + extra;
    if (wrapper.isEmpty())
        _process.start(serverProgram(), arguments);
    else
        _process.start(wrapper.first(), wrapper.mid(1) + QStringList{serverProgram()} + arguments);
    if (!waitForLog(QStringLiteral("event=listening")))
        throw std::runtime_error("the server did not start: " + _log.toStdString());
    static const QRegularExpression address(QStringLiteral("address=127\\.0\\.0\\.1:(\\d+)"));
    _port = quint16(address.match(_log).captured(1).toUInt());
}

ServerProcess::~ServerProcess()
{
    // A test may have stopped the server already; then there is nothing left to signal.
    if (_process.state() != QProcess::NotRunning)
        terminate();
}

QString ServerProcess::log()
{
    // A zero timeout fetches what is waiting in the pipe without blocking.
    while (_process.waitForReadyRead(0)) {
    }
    // The text accumulates for the life of the process, so waitForLog() also finds an event logged
    // before it was called.
    _log += QString::fromUtf8(_process.readAllStandardError());
    return _log;
}

bool ServerProcess::waitForLog(const QString &text)
{
    for (int waited = 0; waited < 30'000; waited += 20) {
        if (log().contains(text))
            return true;
        // The last lines may have arrived between the check above and the exit, so the log is read
        // once more before giving up.
        if (_process.state() == QProcess::NotRunning)
            return log().contains(text);
        _process.waitForReadyRead(20);
    }
    return false;
}

int ServerProcess::terminate()
{
    requestStop();
    return waitForExit();
}

void ServerProcess::requestStop()
{
    if (_process.state() != QProcess::NotRunning)
        _process.terminate();
}

int ServerProcess::waitForExit()
{
    // The test's own loopback services (the Bot API stand-in) keep answering
    // while the server finishes what it has under way.
    QElapsedTimer waited;
    // The server gets 30 seconds in short turns, with this process's events handled in between.
    waited.start();
    while (_process.state() != QProcess::NotRunning && waited.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        _process.waitForFinished(10);
    }
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished();
        return -1;
    }
    // Collects the last lines, so log() is complete after the exit.
    log();
    // A crash gives -1 too, so it cannot pass for a normal exit status.
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

CliResult runAdmin(const QString &db, const QStringList &arguments, const QString &input)
{
    return runServerProgram(QStringList{QStringLiteral("--db"), db} + arguments, input);
}

CliResult runServerProgram(const QStringList &arguments, const QString &input)
{
    QProcess process;
    process.start(serverProgram(), arguments);
    process.write(input.toUtf8());
    // Closing the channel gives a command that reads its input an end of file instead of a wait.
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

Device::Device(const QString &serverUrl, const QString &key)
{
    // The store is closed before another program writes to its file; db() opens it again on
    // demand.
    store.db.reset();
    execSql(store.path(), QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync_enabled', '1'), "
                                         "('sync_server_url', '%1'), ('sync_key', '%2') "
                                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                              .arg(serverUrl, key));
}

ReminderDatabase &Device::db()
{
    if (!store.db)
        store.reopen();
    return *store.db;
}

CliResult Device::sync()
{
    // Any reference obtained from db() is invalid after this line.
    store.db.reset();
    QProcessEnvironment environment;
    // No Secret Service: the key is read from the settings table.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=%1").arg(store.dir.filePath(QStringLiteral("no-bus"))));
    return runCli({QStringLiteral("--db"), store.path(), QStringLiteral("sync")}, {}, environment);
}

QList<Reminder> Device::all()
{
    // By text; a map rather than std::sort, whose inlined moves of the
    // records' optional texts GCC 12 takes for reads of uninitialised memory.
    QMultiMap<QString, Reminder> byText;
    // Equal texts stay separate entries in a multimap, so duplicates remain visible to the tests.
    for (const Reminder &reminder : db().listActive() + db().listCompleted() + db().listTrash() + db().listNotes())
        byText.insert(reminder.text, reminder);
    return byText.values();
}

// Sorted by text, so expected lists must be written in that order too.
QStringList Device::texts()
{
    QStringList texts;
    for (const Reminder &reminder : all())
        texts << reminder.text;
    return texts;
}

int Device::dirtyCount()
{
    int dirty = 0;
    for (const Reminder &reminder : all())
        dirty += reminder.dirty ? 1 : 0;
    return dirty;
}

HttpAnswer post(const QString &url, const QByteArray &key, const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // No key means no Authorization header, not an empty one.
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key);
    return await(network().post(request, body));
}

HttpAnswer get(const QString &url)
{
    return await(network().get(QNetworkRequest(url)));
}

// The due and creation times are fixed. The refusal test searches for this exact due_at in the
// text, so changing it here would leave its replacement without effect.
QByteArray change(const QString &syncId, qint64 updatedAt, const QString &text)
{
    return RemoteReminderDto{.syncId = syncId,
                             .text = text,
                             .dueAt = 1'800'000'000'000,
                             .createdAt = 1'700'000'000'000,
                             .updatedAt = updatedAt}
        .toJsonText();
}

// The changes are joined as they are, so a test can slip in a malformed one. With none, the result
// is {"cursor":0,"changes":[]}.
QByteArray body(qint64 cursor, const QList<QByteArray> &changes)
{
    return "{\"cursor\":" + QByteArray::number(cursor) + ",\"changes\":[" + changes.join(',') + "]}";
}

} // namespace korvanta::testing
