#pragma once

#include "server/database_location.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace korvanta::server {

/// Makes sure that one process at a time runs the chat bot over one
/// database, however many serve it: two pollers would fight over the
/// updates (the Bot API answers the second with 409) and turn one typed
/// line into two reminders.
///
/// On PostgreSQL the lock is a session advisory lock on a connection of its
/// own, so it goes with the process however it ends; a connection that
/// breaks has lost it. On SQLite it is a lock file beside the database
/// (`<file>.bot-lock`), which a later process takes over once the process
/// that wrote it is gone.
///
/// A process that finds the lock taken waits: it tries again every
/// `retryMs` and takes over when the holder stops.
class TelegramBotLock : public QObject
{
    Q_OBJECT

public:
    TelegramBotLock(const DatabaseLocation &location, int retryMs, QObject *parent = nullptr);
    ~TelegramBotLock() override;

    /// Tries to take the lock now, and again every `retryMs` until it has
    /// it; then checks every `retryMs` that it still holds it.
    void start();
    /// Gives the lock up and stops trying.
    void release();
    bool isHeld() const { return _held; }

signals:
    /// This process may run the bot now.
    void taken();
    /// The lock is gone (its connection broke): stop the bot; trying again
    /// follows by itself.
    void lost();
    /// The first try found another process holding it.
    void heldElsewhere();

private:
    void _check();
    bool _tryTake();
    bool _stillHeld();
    void _drop();

    DatabaseLocation _location;
    QString _connectionName;
    std::unique_ptr<QLockFile> _file;
    QTimer _timer;
    bool _held = false;
    bool _toldHeldElsewhere = false;
};

} // namespace korvanta::server
