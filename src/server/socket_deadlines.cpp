#include "server/socket_deadlines.h"

#include <sys/socket.h>

namespace korvanta::server {

namespace {

/// How often the deadlines are looked at: a socket lives at most this much
/// past its deadline.
constexpr std::chrono::milliseconds period{200};

} // namespace

SocketDeadlines::SocketDeadlines() : _thread([this] { _watch(); }) {}

SocketDeadlines::~SocketDeadlines()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

SocketDeadlines::Token SocketDeadlines::arm(int fd, Clock::time_point deadline)
{
    const std::lock_guard lock(_mutex);
    const Token token = _nextToken++;
    _entries.emplace(token, Entry{fd, deadline});
    return token;
}

void SocketDeadlines::rearm(Token token, Clock::time_point deadline)
{
    const std::lock_guard lock(_mutex);
    if (const auto entry = _entries.find(token); entry != _entries.end())
        entry->second.deadline = deadline;
}

void SocketDeadlines::disarm(Token token)
{
    const std::lock_guard lock(_mutex);
    _entries.erase(token);
}

std::uint64_t SocketDeadlines::expiredCount() const
{
    const std::lock_guard lock(_mutex);
    return _expired;
}

void SocketDeadlines::_watch()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _wake.wait_for(lock, period);
        const Clock::time_point now = Clock::now();
        for (auto entry = _entries.begin(); entry != _entries.end();) {
            if (entry->second.deadline <= now) {
                // Under the lock: the owner cannot disarm and close the
                // descriptor (and the number be reused) halfway.
                ::shutdown(entry->second.fd, SHUT_RDWR);
                ++_expired;
                entry = _entries.erase(entry);
            } else {
                ++entry;
            }
        }
    }
}

} // namespace korvanta::server
