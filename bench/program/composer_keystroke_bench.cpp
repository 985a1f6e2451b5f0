// One keystroke in the composer, as the field reports it: the text grown by
// one character goes through applyEdit, which parses it, formats the
// preview's due label and relative time, and updates the home screen's and
// the composer's properties with all their change signals. The store holds
// a few hundred reminders, as a regular user's does. Bar: 2 ms a keystroke.
#include "app/app_controller.h"
#include "app/screen/composer_model.h"
#include "app/screen/home_screen_model.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <memory>

using namespace korvanta;

namespace {

constexpr int storedReminders = 300;

/// Lines as they are typed, each ending with a time to parse.
const std::array<const char *, 3> lines = {
    "call mom about the weekend trip tomorrow at 9",
    "позвонить маме насчёт поездки завтра в 9",
    "appeler maman pour le voyage demain à 9 h",
};

void fill(const QString &path)
{
    ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>())->close();
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO reminders (sync_id, text, due_at, status, created_at, updated_at, dirty) "
                       "VALUES (?, ?, ?, ?, ?, ?, 0)",
                       -1, &insert, nullptr);
    const char *statuses[] = {"scheduled", "scheduled", "scheduled", "done", "note"};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < storedReminders; ++i) {
        const QByteArray syncId = generateUuidV4().toUtf8();
        const QByteArray text = QStringLiteral("Reminder %1: water the plants, call back").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, syncId.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, now + 3'600'000 + i * 37LL * 60'000);
        sqlite3_bind_text(insert, 4, statuses[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, now - i);
        sqlite3_bind_int64(insert, 6, now - i);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void keystrokeToPreview(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvanta.db"));
    fill(path);
    // A desktop without tray or notification server: only the models work.
    DesktopShell shell({.exitProcess = [](int) {}});
    KorvantaAppState::Timing timing;
    timing.schedulerTick = std::chrono::hours(1);
    timing.firstUpdateCheckDelay = std::chrono::hours(1);
    KorvantaAppState app({.database = ReminderDatabase::openFile(path, std::make_shared<InMemoryCredentialStore>()),
                          .shell = &shell,
                          .systemLocaleCode = QStringLiteral("en_US"),
                          .timing = timing});
    app.initState();
    HomeScreenModel screen(&app, systemClock());
    ComposerModel composer(&app, &screen, nullptr, systemClock());

    const QString line = QString::fromUtf8(lines.at(static_cast<size_t>(state.range(0))));
    // Every prefix from the first letter on; one pass types the whole line.
    int length = 0;
    int previewUpdates = 0;
    QObject::connect(&composer, &ComposerModel::previewChanged, [&previewUpdates] { ++previewUpdates; });
    for (auto _ : state) {
        length = length % static_cast<int>(line.size()) + 1;
        composer.applyEdit(line.left(length), length);
    }
    // How often a keystroke changed what the preview shows.
    state.counters["previewChanges"] = benchmark::Counter(previewUpdates, benchmark::Counter::kAvgIterations);
    composer.applyEdit(line, static_cast<int>(line.size()));
    if (!composer.hasParse())
        state.SkipWithError("the whole line gives no preview: the parse was not measured");
    state.SetLabel(line.toStdString());
    app.dispose();
}

} // namespace

BENCHMARK(keystrokeToPreview)
    ->DenseRange(0, static_cast<int>(lines.size()) - 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    // The view models only need the GUI types, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
