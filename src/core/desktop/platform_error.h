#pragma once

#include <QString>

#include <stdexcept>

namespace korvanta {

/// A failure of a platform service (tray, notifications, windows, files of
/// the desktop) that carries a code of its own.
class PlatformError : public std::runtime_error
{
public:
    PlatformError(const QString &code, const QString &message) : std::runtime_error(message.toStdString()), _code(code)
    {}

    const QString &code() const { return _code; }

private:
    QString _code;
};

} // namespace korvanta
