#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <ctime>
#include <optional>
#include <ostream>

namespace korvanta::testing {

/// Sets TZ for the life of the object and restores the previous zone.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone) : _previous(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (_had)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray _previous;
    bool _had;
};

/// A local moment from "yyyy-MM-ddTHH:mm[:ss[.zzz]]".
inline QDateTime local(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::LocalTime);
    return t;
}

/// The local reading of a moment, "yyyy-MM-ddTHH:mm:ss", or "none".
inline QString reading(const std::optional<QDateTime> &t)
{
    return t ? t->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QStringLiteral("none");
}

} // namespace korvanta::testing

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
