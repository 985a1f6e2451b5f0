#pragma once

#include "app/reminder_list_model.h"
#include "app/reminder_lists.h"
#include "desktop/desktop_bridge.h"
#include "desktop/login_start.h"
#include "desktop/ui_feedback.h"
#include "models/app_settings.h"
#include "models/clock.h"
#include "models/merge_remote_result.h"
#include "models/reminder.h"
#include "scheduler/reminder_scheduler.h"
#include "store/reminder_database.h"
#include "sync/sync_service.h"
#include "sync/sync_snapshot.h"
#include "update/installation_kind.h"
#include "update/update_handoff.h"
#include "update/update_progress.h"
#include "update/update_service.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

/// The state of the root view, `KorvantaAppState`: for the whole life of the
/// interface it owns the store, the current settings, the four lists on
/// screen, the desktop bridge, the scheduler, sync, the update service and
/// installer, and the three timers. Every change of stored data goes through
/// its reminder actions or its settings update, which write the store, reload
/// the lists and refresh the tray and notifications.
///
/// QML binds to its properties and models and calls its invokable actions;
/// no exception reaches QML: a failed action is published as `errorOccurred`.
class KorvantaAppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ReminderListModel *active READ activeModel CONSTANT)
    Q_PROPERTY(ReminderListModel *completed READ completedModel CONSTANT)
    Q_PROPERTY(ReminderListModel *trash READ trashModel CONSTANT)
    Q_PROPERTY(ReminderListModel *notes READ notesModel CONSTANT)
    Q_PROPERTY(QString lang READ langName NOTIFY settingsChanged)
    Q_PROPERTY(QString title READ title NOTIFY settingsChanged)
    Q_PROPERTY(QString brightnessMode READ brightnessModeName NOTIFY settingsChanged)
    Q_PROPERTY(QString visualStyle READ visualStyleName NOTIFY settingsChanged)
    Q_PROPERTY(bool syncConfigured READ syncConfigured NOTIFY settingsChanged)
    Q_PROPERTY(bool showComposerHint READ showComposerHint NOTIFY showComposerHintChanged)
    Q_PROPERTY(QString syncPhase READ syncPhaseName NOTIFY syncSnapshotChanged)
    Q_PROPERTY(QString syncMessage READ syncMessage NOTIFY syncSnapshotChanged)
    Q_PROPERTY(QDateTime lastSyncAt READ lastSyncAt NOTIFY syncSnapshotChanged)
    Q_PROPERTY(bool hasAvailableUpdate READ hasAvailableUpdate NOTIFY availableUpdateChanged)
    Q_PROPERTY(QString availableUpdateVersion READ availableUpdateVersion NOTIFY availableUpdateChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY installingChanged)
    Q_PROPERTY(qint64 revealId READ revealId NOTIFY revealRequested)
    Q_PROPERTY(int revealSeq READ revealSeq NOTIFY revealRequested)

public:
    /// Periods and delays of the controller, overridable so tests stay fast.
    struct Timing
    {
        std::chrono::milliseconds menuBarRefresh{30'000};
        std::chrono::milliseconds firstUpdateCheckDelay{3'000};
        std::chrono::milliseconds updateCheckPeriod{21'600'000};
        /// A window that becomes active again checks for updates only when
        /// the last check is at least this old.
        std::chrono::milliseconds resumeUpdateCheckInterval{3'600'000};
        std::chrono::milliseconds schedulerTick = ReminderScheduler::defaultTickPeriod;
        /// The window's first activation this soon after start-up is its
        /// coming up, which the start has just ticked, synced and reloaded
        /// for; a later first activation (a window that got no focus at
        /// start, a start in the background) is a return like any other.
        std::chrono::milliseconds startActivationGrace{3'000};
        SyncTiming sync;
    };

    struct Dependencies
    {
        std::unique_ptr<ReminderDatabase> database;
        /// The desktop shared by every bridge of the process.
        DesktopShell *shell = nullptr;
        UiFeedback *feedback = nullptr;
        Clock clock = systemClock();
        /// The system locale's code ("fr_FR"), for the language of a first start.
        QString systemLocaleCode;
        UpdateEndpoint updateEndpoint = UpdateEndpoint::builtIn();
        /// The program updates install into; the module entry passes the
        /// running one with the platform's file system.
        UpdateHost updateHost;
        /// A packaged program leaves updates to the package manager: no
        /// check, no offer, no update line in the tray.
        InstallationKind installation = InstallationKind::portable;
        /// The start at login; none where the platform has no such thing.
        /// The first start turns it on once (see `loginStartOffered`).
        std::shared_ptr<LoginStart> loginStart;
        /// False for a program run from its build folder: it never turns
        /// the start at login on by itself (the settings switch still does),
        /// and leaves the offer to the first start of an installed copy.
        bool offerLoginStart = true;
        /// A start that shows its window leaves the two secrets in the
        /// credential store until its first frame is drawn (`readSecrets`)
        /// while sync is off: each read is a round trip to another process,
        /// and nothing on the first screen needs them. With sync on they are
        /// read at once, for the exchange that starts then.
        bool secretsAfterFirstFrame = false;
        Timing timing;
    };

    explicit KorvantaAppState(Dependencies dependencies, QObject *parent = nullptr);
    ~KorvantaAppState() override;

    /// Start-up, in order: settings and the first-run hint, sounds, the
    /// bridge, sync, updates, the scheduler, the first reload, the timers.
    /// Store errors propagate.
    void initState();
    /// Stops everything in reverse dependency order and closes the store.
    void dispose();
    /// Runs once after the first frame: shows the updater's error, if any.
    Q_INVOKABLE void afterFirstFrame();
    /// Reads the secrets that `secretsAfterFirstFrame` left in the credential
    /// store, and saves what a start saves (the first-run hint, the start at
    /// login offer, a plain secret moved to the credential store). Once;
    /// the settings dialog and every settings change read them first.
    /// Credential store and store errors propagate, and a later call tries
    /// again.
    void readSecrets();
    /// The window became active again: a scheduler tick, a sync, a reload
    /// and, when the last check is an hour old, an update check.
    void didBecomeActive();

    // --- state read by the screens -----------------------------------------

    const AppSettings &settings() const { return _settings; }
    ReminderListModel *activeModel() { return &_active; }
    ReminderListModel *completedModel() { return &_completed; }
    ReminderListModel *trashModel() { return &_trash; }
    ReminderListModel *notesModel() { return &_notes; }
    QString langName() const { return name(_settings.lang); }
    /// "Корванта", "Korvanta" or "Korvanette".
    QString title() const;
    QString brightnessModeName() const { return name(_settings.brightnessMode); }
    QString visualStyleName() const { return name(_settings.visualStyle); }
    bool syncConfigured() const { return _settings.syncConfigured(); }
    bool showComposerHint() const { return _showComposerHint; }
    const SyncSnapshot &syncSnapshot() const { return _syncSnapshot; }
    QString syncPhaseName() const { return name(_syncSnapshot.phase); }
    QString syncMessage() const { return _syncSnapshot.message.value_or(QString()); }
    QDateTime lastSyncAt() const { return _syncSnapshot.lastSyncAt.value_or(QDateTime()); }
    const std::optional<UpdateInfo> &availableUpdate() const { return _availableUpdate; }
    bool hasAvailableUpdate() const { return _availableUpdate.has_value(); }
    QString availableUpdateVersion() const;
    bool installing() const { return _installing; }
    /// The program checks for and installs its own updates (a portable
    /// folder); false when the package manager updates it.
    bool selfUpdates() const { return _installation == InstallationKind::portable; }
    LoginStart *loginStart() const { return _loginStart.get(); }
    qint64 revealId() const { return _openReminder ? _openReminder->first : 0; }
    int revealSeq() const { return _openReminder ? _openReminder->second : 0; }
    DesktopBridge *bridge() const { return _macos.get(); }

    /// "1.4.3+2010": an update's version, "+", and its build.
    static QString _updateKey(const UpdateInfo &info);

    // --- reminder actions (reminder_actions.cpp) -----------------------------
    // Each calls one store operation; when the store reports a change it
    // dismisses the reminder's notification, reloads the lists and schedules
    // a push, as the operation requires. Store errors are published as
    // errorOccurred. None plays a sound: the screen that asked does.

    /// `_createReminder`: stores the composer's entry (dashes folded).
    Q_INVOKABLE void createReminder(qint64 dueAt, const QString &text);
    /// A recurring reminder whose first occurrence is `dueAt`.
    void createSeries(qint64 dueAt, const QString &text, const Recurrence &series);
    /// Done: a one-off is completed; a series moves on to its next
    /// occurrence (completed when it has none left).
    Q_INVOKABLE void completeReminder(qint64 id);
    /// Stop repeating: completes a series (or any reminder) where it stands.
    Q_INVOKABLE void stopRepeating(qint64 id);
    /// To the trash.
    Q_INVOKABLE void deleteReminder(qint64 id);
    Q_INVOKABLE void moveToNotes(qint64 id);
    Q_INVOKABLE void renameReminder(qint64 id, const QString &text);
    /// Nothing when `dueAt` is not in the future or the reminder is gone.
    Q_INVOKABLE void rescheduleExact(qint64 id, qint64 dueAt);
    /// Typed text that names a series: the reminder takes `series` as its
    /// rule and `dueAt`, its first occurrence, as the current one. Nothing
    /// when `dueAt` is not in the future or the reminder is gone.
    void rescheduleSeries(qint64 id, qint64 dueAt, const Recurrence &series);
    /// One of the preset names ("10m", "evening", "tom9", …).
    Q_INVOKABLE void reschedulePreset(qint64 id, const QString &preset);
    /// By 1 to 43 200 minutes (clamped).
    Q_INVOKABLE void snoozeMinutes(qint64 id, int minutes);
    /// Back to scheduled at its own due time, or in 15 minutes when that
    /// has passed; a series comes back at its next occurrence ahead of now.
    Q_INVOKABLE void restoreReminder(qint64 id);
    /// Back to scheduled at `dueAt`, used unchanged.
    Q_INVOKABLE void restoreReminderAt(qint64 id, qint64 dueAt);
    Q_INVOKABLE void permanentlyDeleteReminder(qint64 id);
    Q_INVOKABLE void clearTrash();
    /// Applies `settings` like a settings update, minus the sync service's
    /// own re-evaluation, then runs one exchange and returns its result.
    QCoro::Task<bool> syncDraftAndSave(AppSettings settings);
    /// The sync service merged the server's reminders: takes down the
    /// notifications that no longer apply, then reloads. No push.
    void _handleRemoteMerged(const MergeRemoteResult &result);

    // --- settings, updates and the frame ----------------------------------------

    /// `_updateSettings`: saves, switches sounds, lets sync re-evaluate itself
    /// and refreshes the tray and the notification buttons.
    void updateSettings(const AppSettings &settings);
    Q_INVOKABLE void setBrightnessMode(const QString &mode);
    Q_INVOKABLE void setVisualStyle(const QString &style);
    /// Hides the offered update until a different version or build comes.
    Q_INVOKABLE void dismissUpdate();
    /// The sync indicator was tapped: sync now when configured, else open
    /// the settings.
    Q_INVOKABLE void handleSyncHeaderTap();
    /// Asks the screen to open the settings dialog.
    Q_INVOKABLE void openSettings(bool checkUpdatesOnOpen = false);
    /// The settings dialog found (or did not find) an update.
    void setAvailableUpdate(std::optional<UpdateInfo> info);
    /// A background update check; skipped while not mounted, while automatic
    /// checks are off, while installing, or when `minInterval` has not passed
    /// since the last one. Never fails.
    QCoro::Task<void> _checkUpdatesInBackground(std::optional<std::chrono::milliseconds> minInterval = std::nullopt);
    /// Installs a verified release; completes only on failure, which is
    /// rethrown after `installing` clears.
    QCoro::Task<void> _installUpdate(ReleasePackage package, UpdateProgress onProgress);
    UpdateService &updateService() { return *_updateService; }
    SyncService &syncService() { return *_sync; }
    ReminderScheduler &scheduler() { return *_scheduler; }
    ReminderDatabase &database() { return *_database; }

    // --- tray and notifications (desktop_sync.cpp) -------------------------------

    /// Rebuilds the tray menu from `activeOverride` or the active list.
    void _syncMenuBar(const std::optional<QList<Reminder>> &activeOverride = std::nullopt);
    /// The notification buttons in the current language.
    void _syncNativeNotifications();
    /// The scheduler's delivery: one notification, awaited; true when the
    /// desktop took it.
    QCoro::Task<bool> _deliverReminderNotification(Reminder reminder, bool isNag, bool quiet = false);
    /// The notifications an earlier run left on screen: removed where their
    /// reminder has been dealt with since, shown again quietly in this run's
    /// name otherwise, since some servers send a button press only to the
    /// program that raised the notification.
    QCoro::Task<void> _takeOverLeftoverNotifications();
    /// A notification button: ACTION_DONE, ACTION_SNOOZE_10M, ACTION_SNOOZE_1H,
    /// ACTION_EVENING, ACTION_TOMORROW or ACTION_DELETE (exact case).
    void _handleNativeReminderAction(qint64 id, const QString &actionId);
    /// Publishes a reveal request for the home screen.
    void _handleOpenReminder(qint64 id);
    void _reloadFromDb();
    /// Every scheduler tick period: reloads the lists when another process
    /// (korvanta-cli, another program on the same file) has committed to the
    /// store since they were read. A quiet store costs one pragma read.
    void _reloadIfChangedElsewhere();

signals:
    void settingsChanged();
    void showComposerHintChanged();
    void syncSnapshotChanged();
    void availableUpdateChanged();
    void installingChanged();
    /// Show reminder `id` (a new `seq` every time, so a repeat is a new request).
    void revealRequested(qint64 id, int seq);
    /// Put the keyboard focus into the composer.
    void focusComposerRequested();
    /// Open the settings dialog, starting an update check when asked.
    void openSettingsRequested(bool checkUpdatesOnOpen);
    /// A short message for a snack bar that closes by itself.
    void snackBarRequested(const QString &text);
    /// An action failed; the text is for the user.
    void errorOccurred(const QString &message);

private:
    /// Runs `body`, publishing any failure as errorOccurred instead of
    /// letting it reach QML.
    template <typename Body> void _guarded(Body &&body);
    /// What a start saves once the secrets are in `_settings`.
    void _saveStartSettings();
    enum class FollowUp { reloadPush, dismissReloadPush };
    /// Runs one store change of reminder `id`; when it reports a change,
    /// dismisses (as asked), reloads and schedules a push.
    void _changeOne(qint64 id, const std::function<bool()> &change, FollowUp followUp);
    void _dismiss(qint64 id);
    /// The reload after this controller changed one row: when nothing else
    /// changed the file since the lists were read (`before` equals the
    /// stamp of that read), only that row is read again; otherwise all four
    /// lists are.
    void _reloadAfter(qint64 id, const ReminderDatabase::ChangeStamp &before);
    /// Hands the lists to the models, the tray and the notification buttons.
    void _publishLists();
    void _applySettings(const AppSettings &settings);
    /// What the first start does once: turns the start at login on.
    void _turnOnLoginStart();
    /// Lets a started task run on with nobody awaiting it; its own guards
    /// decide what a failure means, and one that still escapes is logged.
    template <typename T> void _startDetached(QCoro::Task<T> task);
    static void _logDetachedFailure(std::exception_ptr failure);
    /// What the user reads when an action failed (the store's own text, a
    /// SQLite message, goes to the log instead), in the current language.
    QString _actionFailed(const char *detail) const;

    std::unique_ptr<ReminderDatabase> _database;
    DesktopShell *_shell;
    UiFeedback *_feedback;
    Clock _clock;
    QString _systemLocaleCode;
    Timing _timing;
    UpdateEndpoint _updateEndpoint;
    UpdateHost _updateHost;
    InstallationKind _installation;
    std::shared_ptr<LoginStart> _loginStart;
    bool _offerLoginStart = true;
    bool _secretsAfterFirstFrame = false;

    bool _mounted = false;
    /// `_settings` holds the secrets (see Dependencies::secretsAfterFirstFrame).
    bool _secretsRead = false;
    std::optional<std::pair<qint64, int>> _openReminder;
    int _openSeq = 0;
    AppSettings _settings;
    std::unique_ptr<DesktopBridge> _macos;
    std::unique_ptr<ReminderScheduler> _scheduler;
    std::unique_ptr<SyncService> _sync;
    SyncSnapshot _syncSnapshot = SyncSnapshot::disabled();
    ReminderLists _lists;
    std::optional<ReminderDatabase::ChangeStamp> _listsStamp;
    ReminderListModel _active, _completed, _trash, _notes;
    std::unique_ptr<UpdateService> _updateService;
    std::unique_ptr<AppUpdater> _updater;
    std::optional<UpdateInfo> _availableUpdate;
    std::optional<qint64> _lastUpdateCheck;
    std::optional<QString> _dismissedUpdateKey;
    bool _installing = false;
    QTimer _menuBarTimer, _firstUpdateCheckTimer, _updateCheckTimer;
    QTimer _outsideChangeTimer;
    bool _showComposerHint = false;
    std::optional<QString> _pendingUpdateError;
    QMetaObject::Connection _lifecycleConnection;
    bool _activatedOnce = false;
    qint64 _startedAt = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

template <typename Body> void KorvantaAppState::_guarded(Body &&body)
{
    try {
        body();
    } catch (const CredentialStoreError &error) {
        // Our own words, naming the keyring's trouble and never the secret.
        emit errorOccurred(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        emit errorOccurred(_actionFailed(error.what()));
    } catch (...) {
        emit errorOccurred(_actionFailed("unknown error"));
    }
}

template <typename T> void KorvantaAppState::_startDetached(QCoro::Task<T> task)
{
    [](QCoro::Task<T> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
            _logDetachedFailure(std::current_exception());
        }
    }(std::move(task));
}

} // namespace korvanta
