#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace korvanta::cli {

/// Standard input (or another descriptor) read in large blocks and handed
/// out line by line, for commands that answer every line: a batch of lines
/// costs a read per block instead of a call per line, and the caller learns
/// when the next line is not there yet, so that it can flush its answers
/// just before it would wait for the writer (a person typing, a pipe from a
/// slower program) and not after every line.
class InputLines
{
public:
    explicit InputLines(int descriptor = 0);

    /// The next line without its "\n" or "\r\n"; nothing at the end of the
    /// input (a last line without an end of line still counts). When no
    /// whole line is at hand and the input has nothing more ready,
    /// `beforeWaiting` runs before the read that waits. Throws
    /// std::runtime_error when the input cannot be read.
    std::optional<QByteArray> next(const std::function<void()> &beforeWaiting);

private:
    /// Reads what the input has; false at its end.
    bool _fill(const std::function<void()> &beforeWaiting);

    int _descriptor;
    QByteArray _buffer;
    qsizetype _start = 0;
    bool _ended = false;
};

} // namespace korvanta::cli
