#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace korvanta::server {

/// Puts a hard limit on how long a socket may stay in one step: a client
/// still sending its headers, a database that stopped answering. A socket
/// armed with a deadline it passes is shut down (not closed: its owner still
/// holds the descriptor and closes it as after any broken connection), so
/// whoever waits on it wakes up with an error instead of waiting for ever.
///
/// One thread of its own looks at the deadlines a few times a second; every
/// member may be called from any thread.
class SocketDeadlines
{
public:
    using Clock = std::chrono::steady_clock;
    using Token = std::uint64_t;

    SocketDeadlines();
    ~SocketDeadlines();
    SocketDeadlines(const SocketDeadlines &) = delete;
    SocketDeadlines &operator=(const SocketDeadlines &) = delete;

    /// Watches `fd` until `deadline`; the token moves or lifts the deadline.
    Token arm(int fd, Clock::time_point deadline);
    /// Moves a deadline; nothing when the socket was shut down already.
    void rearm(Token token, Clock::time_point deadline);
    /// Lifts a deadline. Must come before the owner closes the descriptor.
    void disarm(Token token);
    /// How many sockets were shut down so far.
    std::uint64_t expiredCount() const;

private:
    struct Entry
    {
        int fd;
        Clock::time_point deadline;
    };
    void _watch();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::unordered_map<Token, Entry> _entries;
    Token _nextToken = 1;
    std::uint64_t _expired = 0;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace korvanta::server
