// One sync exchange on a store on disk: the client pushes 500 dirty reminders
// and merges 500 incoming items over loopback HTTP. The server answers from a
// prepared body, so nearly all the measured time is the client's own work:
// reading the dirty rows, encoding, sending, decoding, settling, merging.
#include "../tests/core/sync/sync_server_fixture.h"
#include "../tests/support/store_test_access.h"

#include "store/reminder_database.h"
#include "sync/sync_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace korvanta;

// Each round marks the local reminders dirty, queues one prepared answer and times only the sync
// call. The answer names every pushed id as applied, so a good round leaves nothing dirty, which
// is checked before the next begins. The database and the service share one hand-stepped clock.
const QString benchKey = QStringLiteral("kvt_benchBENCHbench0");
constexpr int changeCount = 500;

// Incoming ids repeat from round to round while seq and updated_at rise, so later rounds bring
// newer versions of the same reminders. Round 1 carries seq 500 to 999 and cursor 1000, where
// round 2 starts.
QByteArray answerFor(const QList<Reminder> &pushed, qint64 round)
{
    QJsonArray applied;
    for (const Reminder &r : pushed)
        applied.append(r.syncId);
    QJsonArray items;
    for (int i = 0; i < changeCount; ++i) {
        items.append(QJsonObject{{"seq", round * changeCount + i},
                                 {"sync_id", QStringLiteral("remote-%1").arg(i)},
                                 {"text", QStringLiteral("incoming reminder number %1 from the other device").arg(i)},
                                 {"origin", "telegram"},
                                 {"origin_url", QJsonValue::Null},
                                 {"due_at", qint64(1'800'000'000'000) + i},
                                 {"status", i % 3 == 0 ? "done" : "scheduled"},
                                 {"next_nag_at", QJsonValue::Null},
                                 {"nag_count", 0},
                                 {"created_at", qint64(1'700'000'000'000)},
                                 {"updated_at", qint64(1'700'000'000'000) + round}});
    }
    return QJsonDocument(QJsonObject{{"applied", applied}, {"items", items}, {"cursor", (round + 1) * changeCount}})
        .toJson(QJsonDocument::Compact);
}

void BM_SyncExchange500(benchmark::State &state)
{
    QTemporaryDir dir;
    // Both clock callbacks refer to this variable, so it is declared before the database and the
    // service and outlives them.
    qint64 now = 1'700'000'000'000;
    auto db = ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")),
                                         std::make_shared<InMemoryCredentialStore>(), [&now] { return now; });
    testing::SyncServerFixture server;
    server.linkKey(benchKey);
    db->saveSettings(
        db->getSettings().copyWith({.syncEnabled = true, .syncKey = benchKey, .syncServerUrl = server.baseUrl()}));
    for (int i = 0; i < changeCount; ++i)
        db->createReminder(1'800'000'000'000 + i, QStringLiteral("local reminder number %1 to push").arg(i));
    // Variant 1 leaves the WAL flushes to checkpoints: it separates the
    // client's own work from the disk's flush latency on this machine.
    if (state.range(0) == 1)
        testing::ReminderDatabaseTestAccess::connection(*db).exec("PRAGMA synchronous = NORMAL");
    SyncService service(*db, nullptr, nullptr, nullptr, [&now] { return now; });

    qint64 round = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++now;
        // Picks out the local reminders by their empty origin; incoming ones carry an origin and
        // are not pushed back. The later updated_at makes each row a fresh change.
        testing::ReminderDatabaseTestAccess::connection(*db).exec(
            "UPDATE reminders SET dirty = 1, updated_at = updated_at + 1 WHERE origin IS NULL");
        // Read here only to build the answer, with the timer paused.
        const QList<Reminder> dirty = db->listDirtyReminders();
        server.queueFault({testing::ServerFault::Kind::answer, 200, answerFor(dirty, round++)});
        state.ResumeTiming();

        // Runs the event loop until the sync finishes, which lets a coroutine be timed as a plain
        // call.
        const bool ok = QCoro::waitFor(service.syncNow());

        state.PauseTiming();
        // A failed or partial exchange would count as a fast one, so it ends the benchmark with an
        // error instead.
        if (!ok || !db->listDirtyReminders().isEmpty()) {
            state.SkipWithError(
                service.snapshot().message.value_or(QStringLiteral("changes left dirty")).toStdString().c_str());
            break;
        }
        state.ResumeTiming();
    }
}
// Wall time is used because waiting for the disk and the loopback connection takes no CPU time.
BENCHMARK(BM_SyncExchange500)
    ->ArgName("relaxedFlush")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

// Written out because the application object must exist before any benchmark runs an event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
