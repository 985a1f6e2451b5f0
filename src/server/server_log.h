#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

namespace korvanta::server {

/// Writes one line of `key=value` fields to standard error, where systemd's
/// journal or the terminal picks it up. A value with spaces, quotes or
/// control characters is quoted with those escaped, so one event is always
/// one line. Callers pass only what may be logged: never a key (only its
/// digest prefix) and never a reminder's text.
void writeLogLine(std::initializer_list<std::pair<const char *, QString>> fields);

} // namespace korvanta::server
