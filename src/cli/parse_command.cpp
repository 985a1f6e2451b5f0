// korvanta-cli parse: what the parser makes of a line, as one JSON object.
#include "cli.h"

#include "input_lines.h"
#include "nlp/local_calendar.h"
#include "nlp/parse_reminder.h"
#include "store/settings_codec.h"

#include "models/remote_reminder_dto.h"

#include <cstdio>

namespace korvanta::cli {

namespace {

/// The local date-time as "YYYY-MM-DDTHH:MM:SS", written straight from its
/// fields: QDateTime::toString goes through the locale's format parser.
void appendLocalTime(QByteArray &out, const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    char text[32];
    const int length = std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", date.year(), date.month(),
                                     date.day(), time.hour(), time.minute(), time.second());
    out.append(text, length);
}

/// One answer line, built as UTF-8: a batch of lines spends its time in the
/// parser, not in JSON documents.
QByteArray resultLine(const QString &input, const std::optional<ParsedReminder> &parsed)
{
    QByteArray line;
    line.reserve(48 + input.size() * 2);
    line += "{\"input\": ";
    appendJsonString(line, input);
    line += ", \"text\": ";
    if (parsed)
        appendJsonString(line, parsed->text);
    else
        line += "null";
    line += ", \"due\": ";
    if (parsed)
        appendLocalTime(line, parsed->due);
    else
        line += "null";
    line += ", \"recurrence\": ";
    if (parsed && parsed->recurrence)
        appendJsonString(line, parsed->recurrence->rule.toText());
    else
        line += "null";
    line += "}\n";
    return line;
}

// Tries the form with seconds first; "2030-01-05T09:30" fails there and is read by the second form
// as 09:30:00 local time. An impossible date such as 2030-02-30 fits neither and is a usage error.
QDateTime readNow(const QString &value)
{
    for (const QString &format : {QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm")}) {
        QDateTime now = QDateTime::fromString(value, format);
        if (now.isValid())
            return now;
    }
    throw UsageError(
        QStringLiteral("--now takes a local time YYYY-MM-DDTHH:MM[:SS], not \"%1\"").arg(value).toStdString());
}

} // namespace

int runParse(CliContext &context)
{
    QStringList arguments = context.arguments();
    const std::optional<QString> nowText = takeOption(arguments, QStringLiteral("--now"));
    const std::optional<QString> langText = takeOption(arguments, QStringLiteral("--lang"));
    const std::optional<QString> hourText = takeOption(arguments, QStringLiteral("--morning-hour"));

    const std::optional<QDateTime> now = nowText ? std::optional(readNow(*nowText)) : std::nullopt;
    AppLang lang = AppLang::en;
    if (langText) {
        const std::optional<AppLang> named = enumFromName<AppLang>(*langText);
        if (!named)
            throw UsageError(QStringLiteral("--lang takes ru, en or fr, not \"%1\"").arg(*langText).toStdString());
        lang = *named;
    }
    int morningHour = 9;
    if (hourText) {
        // The hours the settings dialog offers, and so the parser is made for.
        const QString key = QStringLiteral("default_morning_hour");
        const std::optional<QString> hour = settings_codec::normalizeInput(key, *hourText);
        if (!hour)
            throw UsageError(QStringLiteral("--morning-hour takes %1, not \"%2\"")
                                 .arg(settings_codec::allowedInput(key), *hourText)
                                 .toStdString());
        morningHour = hour->toInt();
    }
    for (const QString &argument : std::as_const(arguments)) {
        if (argument.startsWith(QStringLiteral("--")))
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(argument).toStdString());
    }

    // Every line is parsed against the same zone, looked up once: a moment
    // in local time would ask the C library for the zone's rules per line.
    const std::optional<QDateTime> zonedNow = now ? std::optional(calendar::inLocalZone(*now)) : std::nullopt;
    QByteArray answers;
    const auto flush = [&answers] {
        std::fwrite(answers.constData(), 1, size_t(answers.size()), stdout);
        std::fflush(stdout);
        answers.clear();
    };
    const auto parseOne = [&](const QString &input) {
        const QDateTime lineNow = zonedNow.value_or(calendar::inLocalZone(QDateTime::currentDateTimeUtc()));
        answers += resultLine(input, parseReminder(input, morningHour, lang, lineNow));
        if (answers.size() >= 64 * 1024)
            flush();
    };
    if (!arguments.isEmpty()) {
        parseOne(arguments.join(u' '));
        flush();
        return exitOk;
    }
    // Answers go out in blocks, and whenever the next line is not there
    // yet: someone typing still gets each answer at once.
    InputLines in;
    while (const std::optional<QByteArray> line = in.next(flush))
        parseOne(QString::fromUtf8(*line));
    flush();
    return exitOk;
}

} // namespace korvanta::cli
