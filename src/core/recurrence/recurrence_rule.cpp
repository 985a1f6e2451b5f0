/*
 * Converts recurrence rules between RRULE text and RecurrenceRule, and floating date-times to and
 * from their ISO text. Reading goes part by part through small readers that answer nothing for bad
 * input; fromText turns that into a reason and gives up on the whole text. The readers look at
 * form alone, while ranges and forbidden combinations are judged by problem(), which fromText
 * calls once all parts are in. Writing uses the same name tables in a fixed order, so
 * "byday=fr,mo;freq=weekly" comes back as "FREQ=WEEKLY;BYDAY=MO,FR".
 */
#include "recurrence/recurrence_rule.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace korvanta {

namespace {

// The order carries meaning: index plus one is the day number, 1 for Monday to 7 for Sunday, both
// in readWeekday and in weekdayText.
constexpr std::array<QStringView, 7> weekdayCodes{u"MO", u"TU", u"WE", u"TH", u"FR", u"SA", u"SU"};

struct FrequencyName
{
    RecurrenceFrequency frequency;
    QStringView text;
};
// Searched by text when reading and by value when writing. Every RecurrenceFrequency needs an
// entry, because toText uses the found entry without testing for the end.
constexpr std::array<FrequencyName, 6> frequencyNames{{
    {RecurrenceFrequency::minutely, u"MINUTELY"},
    {RecurrenceFrequency::hourly, u"HOURLY"},
    {RecurrenceFrequency::daily, u"DAILY"},
    {RecurrenceFrequency::weekly, u"WEEKLY"},
    {RecurrenceFrequency::monthly, u"MONTHLY"},
    {RecurrenceFrequency::yearly, u"YEARLY"},
}};

/// A whole decimal number, sign allowed, nothing else.
std::optional<int> readInt(QStringView text)
{
    // Six characters, sign included, stay far inside the range of int.
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Takes the last two characters as the weekday code and whatever stands before them as the
// ordinal: "-1FR" gives ordinal -1 and day 5, "FR" gives ordinal 0. Whether the ordinal is in
// range is left to problem().
std::optional<RecurrenceWeekday> readWeekday(QStringView text)
{
    if (text.size() < 2)
        return std::nullopt;
    const QStringView code = text.right(2);
    const auto it = std::find(weekdayCodes.begin(), weekdayCodes.end(), code);
    if (it == weekdayCodes.end())
        return std::nullopt;
    RecurrenceWeekday weekday{0, int(it - weekdayCodes.begin()) + 1};
    const QStringView ordinal = text.chopped(2);
    if (!ordinal.isEmpty()) {
        const std::optional<int> n = readInt(ordinal.startsWith(u'+') ? ordinal.mid(1) : ordinal);
        // A written 0 is refused here because ordinal 0 already means "every such day"; "0MO"
        // would otherwise pass as plain "MO".
        if (!n || *n == 0)
            return std::nullopt;
        weekday.ordinal = *n;
    }
    return weekday;
}

/// UNTIL as RFC 5545 writes a floating date-time (20270601T235959) or a
/// date (20270601, the end of that day).
std::optional<FloatingDateTime> readUntil(QStringView text)
{
    const QString value = text.toString();
    // The length picks the form: 8 for a date, 15 for date, T and time. A UTC value with its
    // closing Z has 16 characters and is refused, since it names an instant and not a floating
    // time.
    if (value.size() == 8) {
        const QDate date = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
        if (date.isValid())
            return FloatingDateTime{date, QTime(23, 59, 59)};
    } else if (value.size() == 15) {
        const QDate date = QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd"));
        const QTime time = QTime::fromString(value.mid(9), QStringLiteral("HHmmss"));
        if (value.at(8) == u'T' && date.isValid() && time.isValid())
            return FloatingDateTime{date, time};
    }
    return std::nullopt;
}

QString weekdayText(const RecurrenceWeekday &weekday)
{
    // Ordinal 0 writes no number, so {0, 1} becomes "MO" and {-1, 5} becomes "-1FR". The clamp
    // keeps the index inside the table for a day outside 1 to 7.
    return (weekday.ordinal != 0 ? QString::number(weekday.ordinal) : QString())
           + weekdayCodes[std::clamp(weekday.day, 1, 7) - 1].toString();
}

} // namespace

QString FloatingDateTime::toIsoText() const
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' + time.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<FloatingDateTime> FloatingDateTime::fromIsoText(QStringView text)
{
    // 10 characters of date, the T and 8 of time make 19; the exact length shuts out a zone suffix
    // or fractions of a second.
    if (text.size() != 19 || text.at(10) != u'T')
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11).toString(), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return FloatingDateTime{date, time};
}

// Fills a rule from one part after another and stops at the first fault. `why` may be null, and is
// left untouched when the text is accepted.
std::optional<RecurrenceRule> RecurrenceRule::fromText(QStringView text, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<RecurrenceRule> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (text.size() > 200)
        return refuse(QStringLiteral("the rule is too long"));
    RecurrenceRule rule;
    bool hasFrequency = false;
    QStringList seen;
    for (const QStringView part : text.split(u';')) {
        const qsizetype equals = part.indexOf(u'=');
        // No "=" gives -1 and an empty key gives 0. Splitting keeps empty parts, so an empty text
        // or a trailing ";" is refused here as well.
        if (equals <= 0)
            return refuse(QStringLiteral("a part without a value"));
        const QString key = part.left(equals).toString().toUpper();
        const QString value = part.mid(equals + 1).toString().toUpper();
        // Keys are compared in upper case, so "count=3;COUNT=5" is a repeat. Without the check the
        // later value would silently win, and a second BYDAY would add to the first.
        if (seen.contains(key))
            return refuse(QStringLiteral("%1 is given twice").arg(key));
        seen << key;
        if (key == u"FREQ") {
            const auto it = std::find_if(frequencyNames.begin(), frequencyNames.end(),
                                         [&](const FrequencyName &f) { return f.text == value; });
            if (it == frequencyNames.end())
                return refuse(QStringLiteral("FREQ %1 is not supported").arg(value));
            rule.frequency = it->frequency;
            hasFrequency = true;
        } else if (key == u"INTERVAL") {
            const std::optional<int> n = readInt(value);
            if (!n)
                return refuse(QStringLiteral("INTERVAL is not a number"));
            rule.interval = *n;
        } else if (key == u"BYMONTH") {
            // A failed read leaves the optional empty, which the next test detects. A list such as
            // "1,6" is no number and fails the same way.
            rule.byMonth = readInt(value);
            if (!rule.byMonth)
                return refuse(QStringLiteral("BYMONTH takes one month"));
        } else if (key == u"BYMONTHDAY") {
            rule.byMonthDay = readInt(value);
            if (!rule.byMonthDay)
                return refuse(QStringLiteral("BYMONTHDAY takes one day"));
        } else if (key == u"BYDAY") {
            for (const QString &code : value.split(u',')) {
                const std::optional<RecurrenceWeekday> weekday = readWeekday(code);
                if (!weekday)
                    return refuse(QStringLiteral("BYDAY %1 is not a weekday").arg(code));
                // Ordinal and day are compared together: "MO,MO" stops here, while "1MO,2MO"
                // passes on to problem(), which wants an ordinal alone.
                if (rule.byDay.contains(*weekday))
                    return refuse(QStringLiteral("BYDAY names a day twice"));
                rule.byDay.append(*weekday);
            }
            // Monday-first order makes "FR,MO" and "MO,FR" equal rules with the same text, and
            // describeRecurrence needs it to recognise workdays and weekends.
            std::sort(rule.byDay.begin(), rule.byDay.end(),
                      [](const RecurrenceWeekday &a, const RecurrenceWeekday &b) { return a.day < b.day; });
        } else if (key == u"COUNT") {
            rule.count = readInt(value);
            if (!rule.count)
                return refuse(QStringLiteral("COUNT is not a number"));
        } else if (key == u"UNTIL") {
            rule.until = readUntil(value);
            if (!rule.until)
                return refuse(QStringLiteral("UNTIL is not a floating date-time"));
        } else if (key == u"WKST" && value == u"MO") {
            // The default week start, as some calendars write it.
        } else {
            // WKST with any day other than MO ends here too.
            return refuse(QStringLiteral("%1 is not supported").arg(key));
        }
    }
    // The frequency field starts as daily, so without the flag a text lacking FREQ would pass as a
    // daily rule.
    if (!hasFrequency)
        return refuse(QStringLiteral("the rule has no FREQ"));
    // Has to wait for the last part: parts come in any order, so BYMONTH may be read before the
    // FREQ it depends on.
    if (const QString reason = rule.problem(); !reason.isEmpty())
        return refuse(reason);
    return rule;
}

QString RecurrenceRule::problem() const
{
    if (interval < 1 || interval > maxInterval)
        return QStringLiteral("INTERVAL must be 1 to %1").arg(maxInterval);
    // INTERVAL defaults to 1, so MINUTELY without an INTERVAL is refused as well.
    if (frequency == RecurrenceFrequency::minutely && interval < minMinutelyInterval)
        return QStringLiteral("MINUTELY needs an INTERVAL of at least %1").arg(minMinutelyInterval);
    if (byMonth && (*byMonth < 1 || *byMonth > 12 || frequency != RecurrenceFrequency::yearly))
        return QStringLiteral("BYMONTH takes 1 to 12, with YEARLY only");
    if (byMonthDay && ((*byMonthDay < 1 && *byMonthDay != -1) || *byMonthDay > 31))
        return QStringLiteral("BYMONTHDAY takes 1 to 31 or -1");
    for (const RecurrenceWeekday &weekday : byDay) {
        if (weekday.day < 1 || weekday.day > 7)
            return QStringLiteral("BYDAY names no weekday");
        // The size test keeps an ordinal alone, so "1MO,TU" is refused even though TU has none.
        if (weekday.ordinal != 0
            && (frequency != RecurrenceFrequency::monthly || byDay.size() != 1 || weekday.ordinal < -1
                || weekday.ordinal > 4))
            return QStringLiteral("an ordinal BYDAY is one of 1 to 4 or -1, alone, with MONTHLY only");
    }
    if (count && until)
        return QStringLiteral("COUNT and UNTIL exclude each other");
    if (count && (*count < 1 || *count > maxCount))
        return QStringLiteral("COUNT must be 1 to %1").arg(maxCount);
    if (until && !until->isValid())
        return QStringLiteral("UNTIL is not a valid date-time");
    return {};
}

QString RecurrenceRule::toText() const
{
    QStringList parts;
    const auto frequencyName = std::find_if(frequencyNames.begin(), frequencyNames.end(),
                                            [this](const FrequencyName &f) { return f.frequency == frequency; });
    parts << QStringLiteral("FREQ=") + frequencyName->text.toString();
    // 1 is the default that fromText starts from, so leaving it out loses nothing.
    if (interval > 1)
        parts << QStringLiteral("INTERVAL=") + QString::number(interval);
    if (byMonth)
        parts << QStringLiteral("BYMONTH=") + QString::number(*byMonth);
    if (byMonthDay)
        parts << QStringLiteral("BYMONTHDAY=") + QString::number(*byMonthDay);
    if (!byDay.isEmpty()) {
        QStringList days;
        for (const RecurrenceWeekday &weekday : byDay)
            days << weekdayText(weekday);
        parts << QStringLiteral("BYDAY=") + days.join(u',');
    }
    if (count)
        parts << QStringLiteral("COUNT=") + QString::number(*count);
    // The time is written even when UNTIL was read as a bare date: 20270601 comes back as
    // 20270601T235959, which reads as the same value.
    if (until)
        parts << QStringLiteral("UNTIL=") + until->date.toString(QStringLiteral("yyyyMMdd")) + u'T'
                     + until->time.toString(QStringLiteral("HHmmss"));
    return parts.join(u';');
}

} // namespace korvanta
