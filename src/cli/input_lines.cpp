#include "input_lines.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace korvanta::cli {

namespace {

constexpr qsizetype blockSize = 64 * 1024;

/// Whether a read on `descriptor` would return at once (data, its end or an
/// error) rather than wait.
bool readable(int descriptor)
{
#ifdef Q_OS_WIN
    // A pipe says what waits in it (a closed one reads at once, as its end);
    // a console has input when its handle is signalled; a file always reads.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
        DWORD waiting = 0;
        return !PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0;
    }
    case FILE_TYPE_CHAR: return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    default: return true;
    }
#else
    pollfd ready{descriptor, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, 0);
    } while (polled < 0 && errno == EINTR);
    return polled != 0;
#endif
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
