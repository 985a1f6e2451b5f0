// korvanta-cli parse: what the parser makes of a line, as one JSON object.
#include "cli.h"

#include "nlp/parse_reminder.h"
#include "store/settings_codec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvanta::cli {

namespace {

QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString resultLine(const QString &input, const std::optional<ParsedReminder> &parsed)
{
    const QString text = parsed ? jsonString(parsed->text) : QStringLiteral("null");
    const QString due =
        parsed ? jsonString(parsed->due.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QStringLiteral("null");
    return QStringLiteral("{\"input\": %1, \"text\": %2, \"due\": %3}").arg(jsonString(input), text, due);
}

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

    const auto parseOne = [&](const QString &input) {
        context.out() << resultLine(input, parseReminder(input, morningHour, lang, now)) << '\n';
    };
    if (!arguments.isEmpty()) {
        parseOne(arguments.join(u' '));
        return exitOk;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw std::runtime_error("cannot read standard input");
    for (;;) {
        const QByteArray raw = in.readLine();
        if (raw.isEmpty())
            break; // the end of the input; an empty line still holds its "\n"
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(u'\n'))
            line.chop(1);
        if (line.endsWith(u'\r'))
            line.chop(1);
        parseOne(line);
        context.out().flush();
    }
    return exitOk;
}

} // namespace korvanta::cli
