// korvanta-cli export and import: reminders to and from the calendars people
// already use, as iCalendar files.
#include "cli.h"

#include "calendar/calendar_zone_data.h"
#include "calendar/icalendar_export.h"
#include "calendar/icalendar_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace korvanta::cli {

namespace {

/// Lets a calendar pass through a standard stream byte for byte. Windows' C
/// runtime opens them in text mode, which writes each CR LF of RFC 5545 as
/// CR CR LF and ends a read at the first Ctrl-Z; a file is opened as bytes.
bool passBytesThrough(FILE *stream)
{
#ifdef Q_OS_WIN
    return _setmode(_fileno(stream), _O_BINARY) != -1;
#else
    Q_UNUSED(stream);
    return true;
#endif
}

} // namespace

int runExport(CliContext &context)
{
    QStringList arguments = context.arguments();
    const QString which = takeOption(arguments, QStringLiteral("--status")).value_or(QStringLiteral("active"));
    if (which != u"active" && which != u"all")
        throw UsageError(QStringLiteral("--status takes active or all, not \"%1\"").arg(which).toStdString());
    if (arguments.size() > 1)
        throw UsageError("export takes at most one file");
    const QString path = arguments.value(0, QStringLiteral("-"));

    ReminderDatabase &db = context.database();
    QList<Reminder> reminders = db.listActive();
    if (which == u"all")
        reminders << db.listNotes() << db.listCompleted() << db.listTrash();
    const QByteArray calendar = exportICalendar(reminders, systemNowMs());
    qsizetype leftOut = 0;
    for (const Reminder &r : std::as_const(reminders)) {
        if (!calendarCanCarry(r)) {
            context.err() << "left out #" << r.id << ": it is due after the year " << icalendarLatestYear
                          << ", which a calendar file cannot carry\n";
            ++leftOut;
        }
    }
    const qsizetype exported = reminders.size() - leftOut;

    if (path == u"-") {
        // Standard output carries the calendar and nothing else.
        context.out().flush();
        QFile out;
        if (!passBytesThrough(stdout) || !out.open(stdout, QIODevice::WriteOnly)
            || out.write(calendar) != calendar.size() || !out.flush())
            throw std::runtime_error("cannot write the calendar to standard output");
        return exitOk;
    }
    // Written beside and moved into place: an export that fails half-way
    // leaves an earlier file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(calendar) != calendar.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(terminalSafe(path), file.errorString()).toStdString());
    if (context.json())
        context.out() << "{\"exported\":" << exported << ",\"left_out\":" << leftOut << ",\"file\":" << jsonText(path)
                      << "}\n";
    else
        context.out() << "Exported " << exported << (exported == 1 ? " reminder" : " reminders") << " to "
                      << terminalSafe(path) << '\n';
    return exitOk;
}

int runImport(CliContext &context)
{
    const QStringList arguments = context.arguments();
    if (arguments.size() != 1)
        throw UsageError("import takes one file (- reads standard input)");
    const QString path = arguments.first();
    const QString shownPath = terminalSafe(path == u"-" ? QStringLiteral("standard input") : path);

    QFile file;
    const bool opened = path == u"-" ? passBytesThrough(stdin) && file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(shownPath, file.errorString()).toStdString());
    // Reads one byte past the limit, so that a larger file is told apart.
    const QByteArray text = file.read(icalendarMaxBytes + 1);

    // A release that carries libical's zone data has it beside its programs.
    useCalendarZoneData(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(calendarZoneDataFolder)));
    const AppSettings settings = context.settings();
    ICalendarImport read;
    try {
        read = readICalendar(text, systemNowMs(), settings.defaultMorningHour);
    } catch (const ICalendarError &error) {
        throw std::runtime_error(QStringLiteral("%1: %2; nothing was imported")
                                     .arg(shownPath, QString::fromUtf8(error.what()))
                                     .toStdString());
    }
    for (const QString &line : std::as_const(read.skipped))
        context.err() << "skipped " << terminalSafe(line) << '\n';
    for (const QString &line : std::as_const(read.notes))
        context.err() << "note: " << terminalSafe(line) << '\n';

    // All or nothing: one transaction for the whole file.
    const QList<Reminder> created = context.database().importReminders(read.reminders);
    const qsizetype existing = read.reminders.size() - created.size();
    if (context.json()) {
        QJsonArray ids;
        for (const Reminder &r : created)
            ids.append(r.id);
        context.out() << "{\"created\":" << created.size() << ",\"existing\":" << existing
                      << ",\"skipped\":" << read.skipped.size() << ",\"ids\":" << jsonText(ids) << "}\n";
        return exitOk;
    }
    context.out() << "Imported " << created.size() << (created.size() == 1 ? " reminder" : " reminders") << " from "
                  << shownPath;
    if (existing > 0 || !read.skipped.isEmpty())
        context.out() << " (" << existing << " already there, " << read.skipped.size() << " skipped)";
    context.out() << '\n';
    return exitOk;
}

} // namespace korvanta::cli
