// One action as the user makes it: completing a reminder from its card or
// notification — the store write, the reload of the four lists and the list
// models brought up to date — on a store on disk of 10 000 and 50 000
// reminders spread over the statuses.
#include "app/app_controller.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace korvanta;

namespace {

void fill(const QString &path, int count)
{
    // The insert below needs the reminders table, so the store is opened once through its own
    // class first. It is closed again before the raw SQLite connection writes to the same file.
    ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>())->close();
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // A single transaction holds all rows; without it SQLite would commit every insert on its own,
    // and filling 50 000 rows would take far longer.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO reminders (sync_id, text, due_at, status, created_at, updated_at, dirty) "
                       "VALUES (?, ?, ?, ?, ?, ?, 0)",
                       -1, &insert, nullptr);
    const char *statuses[] = {"scheduled", "sent", "done", "cancelled", "note"};
    const qint64 future = QDateTime::currentMSecsSinceEpoch() + 86'400'000;
    for (int i = 0; i < count; ++i) {
        const QByteArray syncId = generateUuidV4().toUtf8();
        const QByteArray text = QStringLiteral("Позвонить маме и обсудить поездку на выходные #%1").arg(i).toUtf8();
        // The byte arrays die at the end of each pass, so SQLite is told to copy them. The status
        // strings are literals and can be bound without a copy.
        sqlite3_bind_text(insert, 1, syncId.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, text.constData(), -1, SQLITE_TRANSIENT);
        // 7919 shares no factor with 10 000 or 50 000, so each minute offset comes up once, in
        // scattered order: with 10 000 rows, i = 1 gives 7919 and i = 2 gives 5838.
        sqlite3_bind_int64(insert, 3, future + (i * 7919LL % count) * 60'000);
        sqlite3_bind_text(insert, 4, statuses[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, 1'750'000'000'000LL + i);
        // The product needs 64 bits: 49 999 * 104 729 is over five billion.
        sqlite3_bind_int64(insert, 6, 1'750'000'000'000LL + (i * 104729LL % count));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void completeOneReminder(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    fill(path, static_cast<int>(state.range(0)));
    // A desktop without tray or notification server: only the store and the
    // models are measured.
    DesktopShell shell({.exitProcess = [](int) {}});
    KorvantaAppState::Timing timing;
    timing.schedulerTick = std::chrono::hours(1);
    KorvantaAppState app({.database = ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>()),
                          .shell = &shell,
                          .systemLocaleCode = QStringLiteral("en_US"),
                          .timing = timing});
    app.initState();
    // The ids are copied before timing, since completing a reminder changes the lists they come
    // from.
    QList<qint64> ids;
    for (const Reminder &r : app.activeModel()->reminders())
        ids.append(r.id);
    qsizetype next = 0;
    for (auto _ : state) {
        app.completeReminder(ids[next++ % ids.size()]);
        benchmark::DoNotOptimize(app.completedModel()->count());
    }
    state.counters["active"] = static_cast<double>(app.activeModel()->count());
}

} // namespace

// The iteration count is fixed because each pass uses up a reminder; every repetition fills a new
// store.
BENCHMARK(completeOneReminder)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
