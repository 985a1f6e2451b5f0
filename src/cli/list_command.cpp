#include "cli.h"

#include <algorithm>

namespace korvanta::cli {

int runList(CliContext &context)
{
    QStringList arguments = context.arguments();
    const bool json = context.json();
    if (arguments.size() > 1)
        throw UsageError("list takes one list name");
    const QString which = arguments.value(0, QStringLiteral("active"));
    ReminderDatabase &db = context.database();
    QList<Reminder> reminders;
    if (which == u"active")
        reminders = db.listActive();
    else if (which == u"completed")
        reminders = db.listCompleted();
    else if (which == u"trash")
        reminders = db.listTrash();
    else if (which == u"notes")
        reminders = db.listNotes();
    else
        throw UsageError(QStringLiteral("unknown list \"%1\"").arg(which).toStdString());

    // The rule of a series is said in the interface language.
    const bool anySeries =
        std::any_of(reminders.cbegin(), reminders.cend(), [](const Reminder &r) { return r.recurrence.has_value(); });
    const AppLang lang = !json && anySeries ? context.settings().lang : AppLang::en;
    for (const Reminder &reminder : reminders)
        context.out() << (json ? reminderJson(reminder) : reminderLine(reminder, lang)) << '\n';
    if (!json && reminders.isEmpty())
        context.out() << "(no reminders)\n";
    return exitOk;
}

} // namespace korvanta::cli
