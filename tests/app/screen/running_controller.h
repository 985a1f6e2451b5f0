#pragma once

// The controller as the screens' view models get it from the program: a real
// store file of its own, the clock pinned by the test, the desktop recorded,
// and the timers that would act on their own (scheduler, update check) put
// out of the way.

#include "app/app_controller.h"
#include "app/desktop_doubles.h"
#include "desktop/sound_player.h"
#include "platform/platform_file_system.h"
#include "support/temp_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>

namespace korvanta::testing {

/// Keeps the name of every sound asked for ("tap", "complete"), in order.
class RecordingPlayer final : public SoundPlayer
{
public:
    void play(const QString &path) override { played.append(QFileInfo(path).baseName()); }
    QStringList played;
};

/// Puts a stand-in file for each of the interface sounds `names` where the
/// feedback looks for it below `assets`.
inline ::testing::AssertionResult writeSoundAssets(const QTemporaryDir &assets,
                                                   std::initializer_list<const char *> names)
{
    QDir().mkpath(assets.filePath(QStringLiteral("sounds")));
    for (const char *name : names) {
        QFile wav(assets.filePath(QStringLiteral("sounds/%1.wav").arg(QLatin1String(name))));
        if (!wav.open(QIODevice::WriteOnly) || wav.write("RIFF") != 4)
            return ::testing::AssertionFailure() << "cannot write " << wav.fileName().toStdString();
    }
    return ::testing::AssertionSuccess();
}

class RunningControllerTest : public ::testing::Test
{
protected:
    /// Fills the store with `prepare` (as an earlier run left it), then
    /// starts the controller on it with `feedback` for its sounds.
    void startController(UiFeedback &feedback, const std::function<void(ReminderDatabase &)> &prepare = {})
    {
        using namespace std::chrono_literals;
        if (prepare) {
            auto db = ReminderDatabase::openFile(storePath(), credentials, time.clock());
            prepare(*db);
            db->close();
        }
        KorvantaAppState::Timing timing;
        timing.schedulerTick = 1h;
        timing.firstUpdateCheckDelay = 1h;
        app = std::make_unique<KorvantaAppState>(KorvantaAppState::Dependencies{
            .database = ReminderDatabase::openFile(storePath(), credentials, time.clock()),
            .shell = desktop.shell.get(),
            .feedback = &feedback,
            .clock = time.clock(),
            .systemLocaleCode = QStringLiteral("en_US"),
            .updateHost = UpdateHost::running(platformFileSystem()),
            .timing = timing,
        });
        app->initState();
    }

    /// Stops and destroys the controller while the test's sounds still
    /// exist; the view models built on it must be gone first.
    void stopController()
    {
        if (app)
            app->dispose();
        app.reset();
    }

    /// Changes the running controller's settings as the settings dialog would.
    void changeSettings(const std::function<void(AppSettings &)> &change)
    {
        AppSettings settings = app->settings();
        change(settings);
        app->updateSettings(settings);
    }

    QString storePath() const { return dir.filePath(QStringLiteral("korvanta.db")); }

    QTemporaryDir dir;
    ManualClock time;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    RecordingDesktop desktop;
    std::unique_ptr<KorvantaAppState> app;
};

} // namespace korvanta::testing
