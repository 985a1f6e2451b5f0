#include "cli.h"

#include "sync/sync_service.h"

#include <QLoggingCategory>

#include <qcoro/qcorotask.h>

namespace korvanta::cli {

int runSync(CliContext &context)
{
    if (context.arguments().value(0) == u"key")
        return runSyncKey(context);
    if (!context.arguments().isEmpty())
        throw UsageError("sync takes no arguments, or: key generate");
    context.readsSecrets();
    ReminderDatabase &db = context.database();
    if (!db.getSettings().syncConfigured()) {
        context.err() << "Sync is not configured: turn sync_enabled on and set sync_server_url and a sync_key "
                         "of at least 20 characters.\n";
        return exitFailed;
    }

    // The outcome is printed below; the service's own diagnostics would only
    // repeat it.
    QLoggingCategory::setFilterRules(QStringLiteral("korvanta.sync.warning=false"));
    // The service reads the stored settings itself, the key from the
    // credential store; it is never printed.
    SyncService service(db, nullptr, nullptr, nullptr);
    const bool synced = QCoro::waitFor(service.syncNow());
    const SyncSnapshot &snapshot = service.snapshot();
    if (synced && snapshot.lastSyncAt) {
        if (context.json())
            context.out() << "{\"synced_at\":" << snapshot.lastSyncAt->toMSecsSinceEpoch() << "}\n";
        else
            context.out() << "Synced at " << snapshot.lastSyncAt->toString(QStringLiteral("HH:mm")) << '\n';
        return exitOk;
    }
    if (snapshot.phase == SyncPhase::disabled)
        context.err() << "Sync is not configured.\n";
    else
        // The message may quote the server's answer.
        context.err() << terminalSafe(snapshot.message.value_or(QStringLiteral("Sync failed"))) << '\n';
    return exitFailed;
}

} // namespace korvanta::cli
