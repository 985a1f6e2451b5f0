#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace korvanta::server {

/// Turns SIGTERM (systemd's stop) and SIGINT (Ctrl+C) into the `requested`
/// signal on the main loop, so the server can finish the exchanges in flight
/// before it ends. The handler only writes a byte into a socket pair; the
/// loop reads it. Only one may exist in a process.
class ShutdownSignal : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignal(QObject *parent = nullptr);
    ~ShutdownSignal() override;

signals:
    void requested();

private:
    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace korvanta::server
