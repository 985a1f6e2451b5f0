#pragma once

#include "server/database_location.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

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
/// - `rotate-key KEY [NEWKEY]`: gives KEY's account a new key (NEWKEY, or
///   one generated as the desktop generates them, shown once) and refuses
///   KEY from then on.
/// - `backup FILE`: a consistent copy of a SQLite database into the new file
///   FILE (owner-only), taken while the server runs; for PostgreSQL it names
///   the pg_dump command that does it.
/// - `check`: the database answers, its schema is the one this program
///   writes, and a configured bot token file is usable. Changes nothing.
///
/// KEY and NEWKEY may be "-" to read them from standard input, one line
/// each, so that they stay out of the shell history and the process list.
/// No output shows a key, only digest prefixes, except the key rotate-key
/// generates.
struct AdminCommand
{
    QString name;
    QStringList arguments;
    QString account = QStringLiteral("default");
    /// The bot's token file the server is configured with, for `check`.
    std::optional<QString> telegramTokenFile;

    static bool isAdminCommand(const QString &name);

    /// Runs the command; returns the process exit status: 0 done, 1 not
    /// found or failed, 2 misused.
    int run(const DatabaseLocation &location, QTextStream &in, QTextStream &out, QTextStream &err) const;
};

/// An account name: 1 to 64 characters, no control characters, not only
/// spaces.
bool isValidAccountName(const QString &name);

} // namespace korvanta::server
