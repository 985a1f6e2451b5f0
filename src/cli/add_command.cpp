// korvanta-cli add: creates a reminder from one typed line, as the composer does.
#include "cli.h"

#include "i18n/app_strings.h"
#include "nlp/format_when.h"
#include "nlp/parse_reminder.h"

#include <QRegularExpression>

namespace korvanta::cli {

int runAdd(CliContext &context)
{
    // "--name" is an option, and add has none; a bare "--" is text (an em dash).
    static const QRegularExpression option(QStringLiteral("^--\\w"));
    for (const QString &argument : context.arguments()) {
        if (option.match(argument).hasMatch())
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(argument).toStdString());
    }
    const QString input = context.arguments().join(u' ');
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        throw UsageError("add needs the text of the reminder");

    const AppSettings settings = context.settings();
    const std::optional<ParsedReminder> parsed = parseReminder(input, settings.defaultMorningHour, settings.lang);

    QString title;
    qint64 dueAt = 0;
    if (parsed) {
        if (parsed->text.isEmpty()) {
            // The composer asks for the title in a second field; here the
            // whole line is all there is.
            context.err() << "korvanta-cli: "
                          << pickByLang(settings.lang, QStringLiteral("о чём напомнить?"),
                                        QStringLiteral("what to remind about?"),
                                        QStringLiteral("que faut-il rappeler ?"))
                          << '\n';
            return exitFailed;
        }
        title = parsed->text;
        dueAt = parsed->due.toMSecsSinceEpoch();
    } else {
        title = trimmed;
        dueAt = systemNowMs() + qint64(settings.defaultNoTimeMinutes) * 60'000;
    }
    title.replace(QStringLiteral("--"), QStringLiteral("—"));

    const Reminder created = parsed && parsed->recurrence
                                 ? context.database().createSeries(dueAt, title, *parsed->recurrence)
                                 : context.database().createReminder(dueAt, title);
    if (context.json()) {
        context.out() << reminderJson(created) << '\n';
        return exitOk;
    }
    context.out() << '#' << created.id << "  " << created.text << " · " << formatDue(created.dueAt, settings.lang);
    if (created.recurrence)
        context.out() << " · "
                      << AppStrings::of(settings.lang).recurrenceShortText(*created.recurrence, created.occurrenceAt);
    context.out() << '\n';
    return exitOk;
}

} // namespace korvanta::cli
