#pragma once

#include <QString>

#include <stdexcept>

namespace korvanta::server {

/// The `--db` value cannot be used.
class DatabaseLocationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Where the server keeps its data: one SQLite file, or a PostgreSQL database
/// named by a libpq connection URI.
struct DatabaseLocation
{
    enum class Kind { sqlite, postgresql };

    Kind kind = Kind::sqlite;
    /// The SQLite file.
    QString path;
    /// PostgreSQL: a host name, or a Unix socket directory (begins with "/");
    /// empty for libpq's default socket.
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString databaseName;
    /// Further URI parameters (sslmode, connect_timeout, ...) as Qt's
    /// connect options: "key=value;key=value".
    QString connectOptions;

    /// Reads a `--db` value. "postgresql://" and "postgres://" URIs name a
    /// PostgreSQL database (`postgresql://user:password@host:port/dbname`,
    /// `postgresql://user@/dbname?host=/socket/dir`); anything else is a
    /// SQLite file path. Throws DatabaseLocationError for a URI without a
    /// database name or with an unreadable port, and for an empty value.
    static DatabaseLocation parse(const QString &text);

    /// The default when no `--db` is given: `sync.db` in systemd's state
    /// directory ($STATE_DIRECTORY) when there is one, else in the user's
    /// data directory (~/.local/share/korvanta-sync-server).
    static QString defaultSqlitePath();

    /// For logs and messages: the file, or the database without its password.
    QString describe() const;
};

} // namespace korvanta::server
