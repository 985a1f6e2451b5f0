#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

namespace korvanta {

/// The source of "now": milliseconds since the Unix epoch. Every component
/// that reads the time takes one so tests can pin it.
using Clock = std::function<qint64()>;

/// The wall clock, in whole milliseconds (QDateTime already rounds down).
inline qint64 systemNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

inline Clock systemClock()
{
    return &systemNowMs;
}

} // namespace korvanta
