#pragma once

#include "server/database_location.h"

#include <QStringList>
#include <QTextStream>

namespace korvanta::server {

/// The administration commands of korvanta-sync-server, on the same database
/// the server uses (they may run while it serves):
///
/// - `link KEY [--account NAME]`: links a key to an account (default
///   "default"), creating the account; a key linked elsewhere moves.
/// - `unlink KEY`: forgets a key; the account keeps its reminders.
/// - `accounts`: each account with its number of keys and reminders and its
///   keys as digest prefixes.
/// - `delete-account NAME`: removes an account with its keys and reminders.
///
/// KEY may be "-" to read it from the first line of standard input, so that
/// it stays out of the shell history and the process list. No output ever
/// shows a key, only digest prefixes.
struct AdminCommand
{
    QString name;
    QStringList arguments;
    QString account = QStringLiteral("default");

    static bool isAdminCommand(const QString &name);

    /// Runs the command; returns the process exit status: 0 done, 1 not
    /// found or failed, 2 misused.
    int run(const DatabaseLocation &location, QTextStream &in, QTextStream &out, QTextStream &err) const;
};

/// An account name: 1 to 64 characters, no control characters, not only
/// spaces.
bool isValidAccountName(const QString &name);

} // namespace korvanta::server
