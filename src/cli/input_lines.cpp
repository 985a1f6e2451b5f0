#include "input_lines.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <unistd.h>

namespace korvanta::cli {

namespace {

constexpr qsizetype blockSize = 64 * 1024;

/// Whether a read on `descriptor` would return at once (data, its end or an
/// error) rather than wait.
bool readable(int descriptor)
{
    pollfd ready{descriptor, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, 0);
    } while (polled < 0 && errno == EINTR);
    return polled != 0;
}

} // namespace

InputLines::InputLines(int descriptor) : _descriptor(descriptor) {}

std::optional<QByteArray> InputLines::next(const std::function<void()> &beforeWaiting)
{
    for (;;) {
        const qsizetype end = _buffer.indexOf('\n', _start);
        if (end >= 0) {
            qsizetype length = end - _start;
            if (length > 0 && _buffer.at(end - 1) == '\r')
                --length;
            QByteArray line = _buffer.mid(_start, length);
            _start = end + 1;
            return line;
        }
        if (_ended || !_fill(beforeWaiting)) {
            _ended = true;
            if (_start >= _buffer.size())
                return std::nullopt;
            QByteArray last = _buffer.mid(_start);
            _start = _buffer.size();
            if (last.endsWith('\r'))
                last.chop(1);
            return last;
        }
    }
}

bool InputLines::_fill(const std::function<void()> &beforeWaiting)
{
    // Keep only the unfinished line before reading on.
    _buffer.remove(0, _start);
    _start = 0;
    if (beforeWaiting && !readable(_descriptor))
        beforeWaiting();
    const qsizetype kept = _buffer.size();
    _buffer.resize(kept + blockSize);
    ssize_t got = 0;
    do {
        got = ::read(_descriptor, _buffer.data() + kept, blockSize);
    } while (got < 0 && errno == EINTR);
    _buffer.resize(kept + std::max<ssize_t>(got, 0));
    if (got < 0)
        throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
    return got > 0;
}

} // namespace korvanta::cli
