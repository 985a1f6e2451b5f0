#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace korvanta::server {

/// The configuration file cannot be used. The text names the file and, where
/// there is one, the line.
class ServerConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The service's configuration file, read by the server and by the
/// administration commands alike, so both find the same database.
///
/// One setting per line, `key = value`; blank lines and lines starting with
/// "#" are ignored. Every key is the name of a command-line option without
/// its dashes (`listen`, `db`, `telegram-token-file`, ...) and means exactly
/// what the option means, so a new option is a new key with no code of its
/// own. A switch takes yes/no (also true/false, on/off, 1/0). The command
/// line wins over the file: its options come after the file's.
class ServerConfig
{
public:
    /// Read when no `--config` is given and the file exists.
    static QString defaultPath() { return QStringLiteral("/etc/korvanta-sync-server/server.conf"); }

    /// The file at `path` as command-line arguments ("--listen=127.0.0.1:3099",
    /// "--link-on-first-use"), in the file's order. `options` are the keys the
    /// file may use. Throws ServerConfigError for a file that cannot be read,
    /// a line that is not `key = value`, an unknown or repeated key, an empty
    /// value, a switch that is not yes or no, and for a `db` URI holding a
    /// password in a file every user may read.
    static QStringList readArguments(const QString &path, const QList<QCommandLineOption> &options);
};

} // namespace korvanta::server
