// libFuzzer target: the calendar files `korvanta-cli import` reads. Every text
// is either read into reminders (and skipped lines) or refused whole with
// ICalendarError; anything else (another exception, a crash, a sanitizer
// report, a hang) is a finding. What it reads must be what the store takes,
// and Korvanta's own export of it must read back the same.
#include "calendar/icalendar_export.h"
#include "calendar/icalendar_import.h"
#include "models/remote_reminder_dto.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace korvanta;

// 2027-01-04 14:00 UTC: a fixed now, so a finding replays.
constexpr qint64 now = 1'799'071'200'000;

void checkReminder(const ReminderDatabase::ImportedReminder &r)
{
    if (r.syncId.size() != 36 || r.text.trimmed().isEmpty() || r.text.size() > icalendarMaxTitle)
        abort();
    if (r.dueAt < WireLimits::earliestInstant || r.dueAt > WireLimits::latestInstant)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "Europe/Paris");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ICalendarImport read;
    try {
        read = readICalendar(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), now, 9);
    } catch (const ICalendarError &refused) {
        if (QByteArrayView(refused.what()).isEmpty())
            abort();
        return 0;
    }
    QList<Reminder> records;
    for (const ReminderDatabase::ImportedReminder &r : std::as_const(read.reminders)) {
        checkReminder(r);
        Reminder record;
        record.syncId = r.syncId;
        record.text = r.text;
        record.origin = r.origin;
        record.originUrl = r.originUrl;
        record.dueAt = r.dueAt;
        record.status = r.status;
        record.recurrence = r.recurrence;
        record.occurrenceAt = r.recurrence ? std::optional(r.dueAt) : std::nullopt;
        record.createdAt = record.updatedAt = now;
        records.append(record);
    }

    const ICalendarImport again = readICalendar(exportICalendar(records, now), now, 9);
    if (!again.skipped.isEmpty() || again.reminders.size() != records.size()) {
        abort();
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ReminderDatabase::ImportedReminder &back = again.reminders[i];
        if (back.syncId != records[i].syncId || back.text != records[i].text || back.dueAt != records[i].dueAt
            || back.status != records[i].status || back.recurrence != records[i].recurrence.toOptional()) {
            abort();
        }
    }
    return 0;
}
