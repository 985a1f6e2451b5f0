#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

/// One running Korvanta per user. Two running copies would mean two tray
/// icons and two schedulers firing the same reminders from one store, so a
/// second start hands over to the first — which brings its window forward —
/// and leaves.
///
/// The copies meet at a local socket in the user's runtime directory (only
/// the user can reach it); a lock file beside it makes the check and the
/// listening one step, so two starts at the same moment cannot both win.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// `socketPath` is where the running copy listens; its lock file is the
    /// same path with ".lock" appended.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    /// "<runtime directory>/korvanta.instance".
    static QString defaultSocketPath();

    /// Either tells the running copy to show its window and returns true
    /// (this copy should exit with status 0), or starts listening as the
    /// running copy and returns false. When listening fails the program
    /// still runs; the reason is logged.
    bool handOverOrListen();

signals:
    /// A later start asked this copy to show its window.
    void activationRequested();

private:
    bool handOver();
    void listen();
    void answer();

    QString _socketPath;
    QLocalServer _server;
};
