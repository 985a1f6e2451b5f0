// Reloading the four lists the home screen shows, from a store on disk that
// holds 50 000 reminders spread over the statuses.
#include "../tests/support/store_test_access.h"

#include "store/reminder_database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace korvanta;

namespace {

// Fills a fresh database once per benchmark run, outside the timed loop, and then times only the
// list queries. One benchmark reads all four lists in each round; the other reads a single list
// chosen by its argument, which shows how the total divides.
constexpr int reminderCount = 50'000;

// Writes straight through the connection with one prepared statement in one transaction, so the
// set-up does not pay for a commit per row.
void fill(ReminderDatabase &db)
{
    const char *statuses[] = {"scheduled", "sent", "done", "cancelled", "note"};
    using korvanta::testing::ReminderDatabaseTestAccess;
    ReminderDatabaseTestAccess::transaction(db, [&] {
        SQLite::Statement insert(ReminderDatabaseTestAccess::connection(db),
                                 "INSERT INTO reminders (sync_id, text, due_at, status, created_at, updated_at, dirty) "
                                 "VALUES (?, ?, ?, ?, ?, ?, 0)");
        for (int i = 0; i < reminderCount; ++i) {
            insert.bind(1, generateUuidV4().toStdString());
            insert.bind(2, "Позвонить маме и обсудить поездку на выходные #" + std::to_string(i));
            // The multiplier shares no factor with the row count, so due times are all different,
            // a minute apart and out of insertion order: row 7 gets slot 55433 % 50000 = 5433.
            insert.bind(3, static_cast<int64_t>(1'760'000'000'000LL + (i * 7919LL % reminderCount) * 60'000));
            // Cycling through five statuses gives each 10 000 rows.
            insert.bind(4, statuses[i % 5]);
            insert.bind(5, static_cast<int64_t>(1'750'000'000'000LL + i));
            // The product passes the 32-bit range for large i, hence the 64-bit literal.
            insert.bind(6, static_cast<int64_t>(1'750'000'000'000LL + (i * 104729LL % reminderCount)));
            insert.exec();
            // A statement must be reset before its parameters can be bound again.
            insert.reset();
        }
    });
}

void reloadFourLists(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")),
                                         std::make_shared<InMemoryCredentialStore>());
    fill(*db);
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = db->listActive().size() + db->listCompleted().size() + db->listTrash().size() + db->listNotes().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

BENCHMARK(reloadFourLists)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);
namespace {

/// One list at a time: 0 active, 1 completed, 2 trash, 3 notes.
void eachList(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = ReminderDatabase::openFile(dir.filePath(QStringLiteral("korvanta.db")),
                                         std::make_shared<InMemoryCredentialStore>());
    fill(*db);
    for (auto _ : state) {
        // Declared inside the loop, so freeing the list is timed along with reading it.
        QList<Reminder> rows;
        switch (state.range(0)) {
        case 0: rows = db->listActive(); break;
        case 1: rows = db->listCompleted(); break;
        case 2: rows = db->listTrash(); break;
        default: rows = db->listNotes(); break;
        }
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

BENCHMARK(eachList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
