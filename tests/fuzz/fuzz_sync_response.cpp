// libFuzzer target: the body a sync server answers with. Every body is either
// read into its parts or refused with SyncError / SyncFormatError; anything
// else (another exception, a crash, a sanitizer report, a hang) is a finding.
#include "models/remote_reminder_dto.h"
#include "sync/sync_error.h"
#include "sync/sync_response.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

using korvanta::RemoteReminderDto;
using korvanta::SyncError;
using korvanta::SyncFormatError;
using korvanta::SyncResponse;

/// Runs `read`; a refusal is fine, as long as it says what was wrong.
template <typename Read> void refusedOrRead(Read read)
{
    try {
        read();
    } catch (const SyncError &refused) {
        if (!QByteArrayView(refused.what()).startsWith("Invalid sync"))
            abort();
    } catch (const SyncFormatError &refused) {
        if (!QByteArrayView(refused.what()).startsWith("Invalid sync item"))
            abort();
    }
}

/// A reminder read from the wire, written back and read again, stays the
/// same (its second writing equals its first).
void checkRoundTrip(const RemoteReminderDto &dto)
{
    const QByteArray written = dto.toJsonText();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(written, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        abort(); // we wrote something that is not a JSON object
    const RemoteReminderDto again = RemoteReminderDto::fromJson(document.object());
    if (again.toJsonText() != written)
        abort();
}

void readItem(const QJsonValue &value)
{
    refusedOrRead([&] { checkRoundTrip(RemoteReminderDto::fromJson(value)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));

    // The whole answer, part by part as the sync service reads it.
    refusedOrRead([&] {
        const SyncResponse response = SyncResponse::parse(body);
        refusedOrRead([&] { (void)response.applied(); });
        refusedOrRead([&] { (void)response.rejected(); });
        refusedOrRead([&] {
            for (const RemoteReminderDto &item : response.items())
                checkRoundTrip(item);
        });
        refusedOrRead([&] { (void)response.cursor(); });
    });

    // Every item on its own, past the first broken one, and the body itself
    // taken as one item.
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray());
    if (document.isObject()) {
        readItem(document.object());
        const QJsonValue items = document.object().value(u"items");
        if (items.isArray()) {
            for (const QJsonValue item : items.toArray())
                readItem(item);
        }
    } else if (document.isArray()) {
        for (const QJsonValue item : document.array())
            readItem(item);
    }
    return 0;
}
