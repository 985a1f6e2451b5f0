#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

/// Ends the program the orderly way when the session asks it to: a desktop
/// session ends its programs with SIGTERM at logout, a terminal sends SIGINT
/// and SIGHUP. Each of them runs the same quit as the tray's Quit — the main
/// loop ends with status 0, so the module's shutdown runs on aboutToQuit and
/// everything the host owns (the instance socket among them) is taken down as
/// on any other quit.
///
/// A signal handler may only make async-signal-safe calls, so the handler
/// writes one byte into a socket pair and the quit itself runs on the main
/// loop when that byte arrives. A signal that comes before the main loop
/// runs waits in the socket until it does.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    /// Installs the handlers for SIGTERM, SIGINT and SIGHUP; needs the
    /// application object. Only one may exist in a process. When the socket
    /// pair or a handler cannot be set up the reason is logged and that
    /// signal keeps its default action.
    explicit QuitOnSignal(QObject *parent = nullptr);
    /// Puts the default actions back.
    ~QuitOnSignal() override;

private:
    void _quit();

    std::unique_ptr<QSocketNotifier> _notifier;
};
