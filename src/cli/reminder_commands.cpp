// korvanta-cli's actions on one reminder, named by the id `list` prints or by
// its sync id. Each runs the store operation and the rules the program's own
// action runs (actions/reminder_action_rules.h), so a reminder ends up the
// same whichever of the two acted on it; a refusal leaves the store as it was
// and exits with status 1 and the reason.
#include "cli.h"

#include "actions/reminder_action_rules.h"
#include "nlp/format_when.h"
#include "nlp/parse_reminder.h"

#include <QDateTime>
#include <QRegularExpression>

#include <stdexcept>

namespace korvanta::cli {

namespace rules = reminder_action_rules;

namespace {

/// A refusal: the reason is printed and the command exits with status 1.
[[noreturn]] void refuse(const QString &reason)
{
    throw std::runtime_error(reason.toStdString());
}

/// Takes ID, the first argument: a row id ("12" or "#12", as `list` prints
/// it) or a sync id. A missing reminder is refused.
Reminder takeReminder(CliContext &context, QStringList &arguments, const char *command)
{
    if (arguments.isEmpty())
        throw UsageError(QStringLiteral("%1 needs the id of a reminder").arg(QLatin1String(command)).toStdString());
    const QString id = arguments.takeFirst().trimmed();
    static const QRegularExpression rowId(QStringLiteral("^#?([0-9]{1,18})$"));
    const QRegularExpressionMatch number = rowId.match(id);
    ReminderDatabase &db = context.database();
    const std::optional<Reminder> found =
        number.hasMatch() ? db.getReminder(number.captured(1).toLongLong()) : db.getReminderBySyncId(id.toLower());
    if (!found)
        refuse(number.hasMatch()
                   ? QStringLiteral("there is no reminder #%1").arg(number.captured(1))
                   : QStringLiteral("there is no reminder with the sync id \"%1\"").arg(terminalSafe(id)));
    return *found;
}

void expectNoMore(const QStringList &arguments, const char *command)
{
    if (!arguments.isEmpty())
        throw UsageError(QStringLiteral("%1 takes no argument after the id, not \"%2\"")
                             .arg(QLatin1String(command), arguments.first())
                             .toStdString());
}

/// Where the reminder stands, as the refusals name it.
QString stateText(const Reminder &r)
{
    switch (r.status) {
    case ReminderStatus::scheduled: return QStringLiteral("#%1 is scheduled").arg(r.id);
    case ReminderStatus::sent: return QStringLiteral("#%1 is due and was delivered").arg(r.id);
    case ReminderStatus::done: return QStringLiteral("#%1 is completed").arg(r.id);
    case ReminderStatus::cancelled: return QStringLiteral("#%1 is in the trash").arg(r.id);
    case ReminderStatus::note: return QStringLiteral("#%1 is a note").arg(r.id);
    }
    return {};
}

[[noreturn]] void refuseActiveOnly(const Reminder &r, const char *command)
{
    refuse(QStringLiteral("%1: %2 takes scheduled and delivered reminders and notes; restore it first")
               .arg(stateText(r), QLatin1String(command)));
}

/// A moment given on the command line and, when its phrase says how it
/// repeats ("every monday at 9"), the series it starts.
struct When
{
    qint64 dueAt = 0;
    std::optional<Recurrence> series;
};

/// A moment given on the command line: an ISO 8601 date-time (local unless
/// it names its offset), or a phrase read as the reschedule dialog reads it.
When readWhenOrSeries(CliContext &context, const QStringList &words)
{
    const QString text = words.join(u' ').trimmed();
    if (text.isEmpty())
        throw UsageError("a time is needed: an ISO date-time (2027-01-05T09:30) or a phrase (\"tomorrow at 9\")");
    static const QRegularExpression spacedIso(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d{2}:\\d{2}.*)$"));
    QString iso = text;
    iso.replace(spacedIso, QStringLiteral("\\1T\\2"));
    const QDateTime exact = QDateTime::fromString(iso, Qt::ISODate);
    if (exact.isValid() && iso.contains(u'T'))
        return {exact.toMSecsSinceEpoch(), std::nullopt};
    const AppSettings settings = context.settings();
    const std::optional<ParsedReminder> parsed = parseReminder(text, settings.defaultMorningHour, settings.lang);
    if (!parsed)
        refuse(QStringLiteral("\"%1\" names no moment ahead: give an ISO date-time (2027-01-05T09:30) or a phrase "
                              "such as \"tomorrow at 9\"")
                   .arg(terminalSafe(text)));
    return {parsed->due.toMSecsSinceEpoch(), parsed->recurrence};
}

qint64 readWhen(CliContext &context, const QStringList &words)
{
    return readWhenOrSeries(context, words).dueAt;
}

/// The reminder as it is now in the store, after `verb` changed it.
int report(CliContext &context, const QString &verb, qint64 id)
{
    const std::optional<Reminder> after = context.database().getReminder(id);
    if (!after)
        refuse(QStringLiteral("#%1 was removed meanwhile").arg(id));
    if (context.json())
        context.out() << reminderJson(*after) << '\n';
    else
        context.out() << verb << ": " << reminderLine(*after) << '\n';
    return exitOk;
}

/// Runs the store operation `change`; a change it does not report means
/// the reminder left the state the checks saw (another process acted).
template <typename Change>
int changeAndReport(CliContext &context, const Reminder &r, const QString &verb, Change change)
{
    if (!change())
        refuse(QStringLiteral("#%1 changed meanwhile and was left as it is; try again").arg(r.id));
    return report(context, verb, r.id);
}

/// The three actions that only move a reminder to another list.
int runSetStatus(CliContext &context, const char *command, ReminderStatus status, const QString &verb)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, command);
    expectNoMore(arguments, command);
    // Any state may follow any state, as in the program.
    return changeAndReport(context, r, verb, [&] { return context.database().setStatus(r.id, status); });
}

} // namespace

int runShow(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "show");
    expectNoMore(arguments, "show");
    if (context.json()) {
        context.out() << reminderJson(r) << '\n';
        return exitOk;
    }
    const AppLang lang = context.settings().lang;
    const auto instant = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    QTextStream &out = context.out();
    out << "id:          #" << r.id << '\n';
    out << "sync id:     " << r.syncId << '\n';
    out << "text:        " << terminalSafe(r.text) << '\n';
    out << "status:      " << name(r.status) << '\n';
    out << "due:         " << instant(r.dueAt) << " (" << formatDue(r.dueAt, lang) << ")\n";
    if (r.origin)
        out << "origin:      " << terminalSafe(*r.origin) << '\n';
    if (r.originUrl)
        out << "origin url:  " << terminalSafe(*r.originUrl) << '\n';
    if (r.nextNagAt)
        out << "next nag:    " << instant(*r.nextNagAt) << '\n';
    out << "nags:        " << r.nagCount << '\n';
    out << "created:     " << instant(r.createdAt) << '\n';
    out << "changed:     " << instant(r.updatedAt) << (r.dirty ? " (not yet synced)" : "") << '\n';
    return exitOk;
}

int runDone(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "done");
    expectNoMore(arguments, "done");
    // A series moves on to its next occurrence, as the program's Done does.
    if (r.recurrence) {
        const qint64 now = systemNowMs();
        return changeAndReport(context, r, QStringLiteral("Done"),
                               [&] { return context.database().completeOccurrence(r.id, now).changed; });
    }
    return runSetStatus(context, "done", ReminderStatus::done, QStringLiteral("Done"));
}

int runNote(CliContext &context)
{
    return runSetStatus(context, "note", ReminderStatus::note, QStringLiteral("Moved to notes"));
}

int runTrash(CliContext &context)
{
    return runSetStatus(context, "trash", ReminderStatus::cancelled, QStringLiteral("Moved to the trash"));
}

int runSnooze(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "snooze");
    if (arguments.size() != 1)
        throw UsageError("snooze takes the id and a number of minutes");
    bool ok = false;
    const qint64 minutes = arguments.first().toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("snooze takes whole minutes, not \"%1\"")
                             .arg(terminalSafe(arguments.first()))
                             .toStdString());
    if (minutes < 0)
        refuse(QStringLiteral("cannot snooze by %1 minutes: a snooze goes forward").arg(minutes));
    if (!rules::snoozeTakes(r.status))
        refuseActiveOnly(r, "snooze");
    const qint64 target = rules::snoozeTarget(systemNowMs(), minutes);
    return changeAndReport(context, r, QStringLiteral("Snoozed"),
                           [&] { return context.database().snooze(r.id, target); });
}

int runReschedule(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "reschedule");
    const When when = readWhenOrSeries(context, arguments);
    const qint64 dueAt = when.dueAt;
    if (!rules::snoozeTakes(r.status))
        refuseActiveOnly(r, "reschedule");
    if (!rules::canRescheduleTo(dueAt, systemNowMs()))
        refuse(QStringLiteral("%1 is in the past: a reminder is rescheduled only to a moment ahead")
                   .arg(QDateTime::fromMSecsSinceEpoch(dueAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // A phrase that says how it repeats replaces the rule, as in the
    // program's reschedule dialog; a plain moment moves this occurrence.
    return changeAndReport(context, r, QStringLiteral("Rescheduled"), [&] {
        return when.series ? context.database().setSeries(r.id, when.series, dueAt)
                           : context.database().snooze(r.id, dueAt);
    });
}

int runRename(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "rename");
    const QString typed = arguments.join(u' ');
    if (typed.trimmed().isEmpty())
        throw UsageError("rename needs the new text");
    if (!rules::renameTakes(r.status))
        refuse(QStringLiteral("%1: rename takes scheduled and delivered reminders and notes").arg(stateText(r)));
    const std::optional<QString> text = rules::renameText(r.text, typed);
    if (!text)
        return report(context, QStringLiteral("Unchanged"), r.id); // it already reads so
    return changeAndReport(context, r, QStringLiteral("Renamed"),
                           [&] { return context.database().renameReminder(r.id, *text); });
}

int runRestore(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "restore");
    const std::optional<qint64> given =
        arguments.isEmpty() ? std::nullopt : std::optional(readWhen(context, arguments));
    if (!rules::restoreTakes(r.status))
        refuse(QStringLiteral("%1: restore takes completed reminders and those in the trash").arg(stateText(r)));
    const qint64 now = systemNowMs();
    // A given moment is used as it is, so one in the past restores nothing.
    const qint64 dueAt = given.value_or(rules::restoreTarget(r, now));
    if (dueAt <= now)
        refuse(QStringLiteral("%1 is in the past: a reminder is restored only to a moment ahead")
                   .arg(QDateTime::fromMSecsSinceEpoch(dueAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return changeAndReport(context, r, QStringLiteral("Restored"),
                           [&] { return context.database().restore(r.id, dueAt, now); });
}

int runDelete(CliContext &context)
{
    QStringList arguments = context.arguments();
    const Reminder r = takeReminder(context, arguments, "delete");
    expectNoMore(arguments, "delete");
    // As in the program, a reminder is deleted for good only from the trash.
    if (r.status != ReminderStatus::cancelled)
        refuse(QStringLiteral("%1: delete removes only reminders in the trash (trash %2 moves it there)")
                   .arg(stateText(r))
                   .arg(r.id));
    if (!context.database().deletePermanently(r.id))
        refuse(QStringLiteral("#%1 was removed meanwhile").arg(r.id));
    if (context.json())
        context.out() << reminderJson(r) << '\n';
    else
        context.out() << "Deleted: " << reminderLine(r) << '\n';
    return exitOk;
}

} // namespace korvanta::cli
