#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QtDebug>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array quitSignals{SIGTERM, SIGINT, SIGHUP};

/// The handler writes into [0]; the main loop reads [1].
int signalSockets[2] = {-1, -1};

/// Which of `quitSignals` got our handler, to put back what was there.
std::array<bool, quitSignals.size()> handled{};

void onQuitSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // The socket does not block: when it is full, a quit is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning().noquote() << "Cannot quit on SIGTERM, SIGINT or SIGHUP:" << std::strerror(errno);
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &QuitOnSignal::_quit);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        struct sigaction previous = {};
        if (::sigaction(quitSignals[i], nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue; // started under nohup or the like: the starter wants this one ignored
        if (::sigaction(quitSignals[i], &action, nullptr) == 0)
            handled[i] = true;
        else
            qWarning().noquote() << "Cannot quit on" << ::strsignal(quitSignals[i]) << ":" << std::strerror(errno);
    }
}

QuitOnSignal::~QuitOnSignal()
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        if (std::exchange(handled[i], false))
            ::sigaction(quitSignals[i], &fallback, nullptr);
    }
    _notifier.reset();
    for (int &socket : signalSockets) {
        if (socket >= 0)
            ::close(std::exchange(socket, -1));
    }
}

void QuitOnSignal::_quit()
{
    char bytes[16];
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
    // The tray's Quit ends the main loop the same way.
    QCoreApplication::exit(0);
}
