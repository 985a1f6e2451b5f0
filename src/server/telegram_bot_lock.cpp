/*
 * Keeps one holder per database by polling: a timer drives `_check`, which confirms a held lock
 * with `_stillHeld` or otherwise tries for it with `_tryTake`, and reports changes by signal.
 * SQLite locations use a lock file, the others a PostgreSQL session of their own. Loss and release
 * both end in `_drop`, which leaves the object ready for another try.
 */
#include "server/telegram_bot_lock.h"

#include "server/server_log.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace korvanta::server {

namespace {

/// The advisory lock's key: "korvanta-bot" read as a number, so no other
/// program on the database picks it by chance.
constexpr qint64 advisoryLockKey = 0x6b6f7276'616e7461;

// Qt's connection names are process-wide, so the counter keeps two lock objects from sharing a
// session; the first gets "korvanta-bot-lock-1".
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("korvanta-bot-lock-%1").arg(++counter);
}

} // namespace

TelegramBotLock::TelegramBotLock(const DatabaseLocation &location, int retryMs, QObject *parent)
    : QObject(parent), _location(location), _connectionName(nextConnectionName())
{
    // An interval of 0 would fire on every pass of the event loop; a `retryMs` of 0 or less
    // becomes 10.
    _timer.setInterval(std::max(10, retryMs));
    connect(&_timer, &QTimer::timeout, this, &TelegramBotLock::_check);
}

TelegramBotLock::~TelegramBotLock()
{
    release();
}

void TelegramBotLock::start()
{
    _timer.start();
    // Runs at once, so `taken` or `heldElsewhere` can be emitted before `start` returns: connect
    // the slots first.
    _check();
}

void TelegramBotLock::release()
{
    _timer.stop();
    _drop();
}

void TelegramBotLock::_check()
{
    if (_held) {
        if (_stillHeld())
            return;
        // Dropped before the signal, so slots of `lost` already see `isHeld()` false. The same
        // pass then tries again, and `taken` may follow directly.
        _drop();
        writeLogLine({{"event", QStringLiteral("telegram-bot-lock-lost")}});
        emit lost();
    }
    if (_tryTake()) {
        _held = true;
        emit taken();
    } else if (!_toldHeldElsewhere) {
        _toldHeldElsewhere = true;
        emit heldElsewhere();
    }
}

bool TelegramBotLock::_tryTake()
{
    if (_location.kind == DatabaseLocation::Kind::sqlite) {
        _file = std::make_unique<QLockFile>(_location.path + QStringLiteral(".bot-lock"));
        // Held for as long as the process runs: only a holder that is gone
        // makes the file stale, never its age.
        _file->setStaleLockTime(0);
        if (_file->tryLock(0))
            return true;
        _file.reset();
        return false;
    }
    // A connection left by an earlier try is reused; `false` keeps Qt from opening it before the
    // settings below are applied.
    QSqlDatabase db = QSqlDatabase::contains(_connectionName)
                          ? QSqlDatabase::database(_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), _connectionName);
    if (!db.isOpen()) {
        db.setHostName(_location.host);
        if (_location.port > 0)
            db.setPort(_location.port);
        db.setUserName(_location.user);
        db.setPassword(_location.password);
        db.setDatabaseName(_location.databaseName);
        db.setConnectOptions(_location.connectOptions);
        if (!db.open()) {
            writeLogLine({{"event", QStringLiteral("telegram-bot-lock-failed")},
                          {"db", _location.describe()},
                          {"error", db.lastError().text().simplified()}});
            return false;
        }
    }
    // Answers at once instead of waiting. When another session holds the key the result is false,
    // and the connection stays open for the next try.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT pg_try_advisory_lock(?)"));
    query.addBindValue(advisoryLockKey);
    if (!query.exec() || !query.next()) {
        writeLogLine({{"event", QStringLiteral("telegram-bot-lock-failed")},
                      {"db", _location.describe()},
                      {"error", query.lastError().text().simplified()}});
        db.close();
        return false;
    }
    return query.value(0).toBool();
}

bool TelegramBotLock::_stillHeld()
{
    if (_location.kind == DatabaseLocation::Kind::sqlite)
        return _file && _file->isLocked();
    // The lock lives as long as its session: a session that no longer
    // answers may have been ended by the server, and the lock with it.
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    QSqlQuery query(db);
    return db.isOpen() && query.exec(QStringLiteral("SELECT 1")) && query.next();
}

void TelegramBotLock::_drop()
{
    _held = false;
    _file.reset();
    if (QSqlDatabase::contains(_connectionName)) {
        {
            // The handle must go out of scope before `removeDatabase`, which expects no live
            // copies. Closing ends the session, and its advisory lock with it.
            QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_connectionName);
    }
}

} // namespace korvanta::server
