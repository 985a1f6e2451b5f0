#include "app/app_controller.h"

#include "i18n/app_strings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcController, "korvanta.app")

namespace korvanta {

KorvantaAppState::KorvantaAppState(Dependencies dependencies, QObject *parent)
    : QObject(parent), _database(std::move(dependencies.database)), _shell(dependencies.shell),
      _feedback(dependencies.feedback), _clock(std::move(dependencies.clock)),
      _systemLocaleCode(dependencies.systemLocaleCode), _timing(dependencies.timing),
      _updateEndpoint(std::move(dependencies.updateEndpoint)), _updateHost(std::move(dependencies.updateHost)),
      _installation(dependencies.installation), _loginStart(std::move(dependencies.loginStart)),
      _offerLoginStart(dependencies.offerLoginStart), _secretsAfterFirstFrame(dependencies.secretsAfterFirstFrame)
{
    Q_ASSERT(_database && _shell);
}

KorvantaAppState::~KorvantaAppState()
{
    *_alive = false;
    if (_mounted)
        dispose();
}

QString KorvantaAppState::title() const
{
    return pickByLang(_settings.lang, QStringLiteral("Корванта"), QStringLiteral("Korvanta"),
                      QStringLiteral("Korvanette"));
}

QString KorvantaAppState::availableUpdateVersion() const
{
    return _availableUpdate ? _availableUpdate->package.version : QString();
}

QString KorvantaAppState::_updateKey(const UpdateInfo &info)
{
    return QStringLiteral("%1+%2").arg(info.package.version).arg(info.package.build);
}

void KorvantaAppState::initState()
{
    _mounted = true;
    _startedAt = _clock();
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        _lifecycleConnection =
            connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                // Only a return to the window counts, not its coming up at
                // start (see Timing::startActivationGrace).
                if (state != Qt::ApplicationActive)
                    return;
                const bool comingUp = !_activatedOnce && _clock() - _startedAt <= _timing.startActivationGrace.count();
                _activatedOnce = true;
                if (!comingUp)
                    didBecomeActive();
            });
    }

    const AppLang fallbackLang = pickAppLang(_systemLocaleCode);
    _settings = _database->getSettings(fallbackLang, ReminderDatabase::Secrets::leftOut);

    _showComposerHint = !_settings.composerHintSeen && _database->listActive().isEmpty()
                        && _database->listCompleted().isEmpty() && _database->listTrash().isEmpty()
                        && _database->listNotes().isEmpty();

    if (!_secretsAfterFirstFrame || _settings.syncEnabled)
        readSecrets();

    if (_feedback)
        _feedback->setEnabled(_settings.uiSoundsEnabled);

    _macos = std::make_unique<DesktopBridge>(
        *_shell,
        DesktopBridge::Callbacks{
            .onReminderAction = [this](qint64 id, const QString &action) { _handleNativeReminderAction(id, action); },
            .onOpenReminder = [this](qint64 id) { _handleOpenReminder(id); },
            .onFocusComposer = [this] { emit focusComposerRequested(); },
            .onOpenSettings = [this] { openSettings(false); },
            .onCheckForUpdates = selfUpdates() ? std::function<void()>([this] { openSettings(true); }) : nullptr,
        });

    _sync = std::make_unique<SyncService>(
        *_database, [this] { return _settings; },
        [this](const MergeRemoteResult &result) { _handleRemoteMerged(result); },
        [this](const SyncSnapshot &snapshot) {
            if (!_mounted)
                return;
            _syncSnapshot = snapshot;
            emit syncSnapshotChanged();
        },
        _clock, _timing.sync);

    _updateService = std::make_unique<UpdateService>(_updateEndpoint, _updateHost.versionSource);
    _updater = std::make_unique<AppUpdater>(_updateHost);

    _scheduler = std::make_unique<ReminderScheduler>(
        *_database,
        [this](Reminder reminder, bool isNag) -> QCoro::Task<bool> {
            co_return co_await _deliverReminderNotification(std::move(reminder), isNag);
        },
        [this] { return _settings.persistentNags; },
        [this] {
            _reloadFromDb();
            _sync->schedulePush();
        },
        _clock, _timing.schedulerTick);

    _reloadFromDb();
    _scheduler->start();
    _sync->start();
    _startDetached(_macos->requestNotificationPermission());
    _startDetached(_takeOverLeftoverNotifications());

    _menuBarTimer.setInterval(_timing.menuBarRefresh);
    connect(&_menuBarTimer, &QTimer::timeout, this, [this] { _syncMenuBar(); });
    _menuBarTimer.start();

    // A reminder added from outside shows up within a tick, as one that
    // falls due does.
    _outsideChangeTimer.setInterval(_timing.schedulerTick);
    connect(&_outsideChangeTimer, &QTimer::timeout, this, &KorvantaAppState::_reloadIfChangedElsewhere);
    _outsideChangeTimer.start();

    if (selfUpdates() && _settings.autoCheckUpdates) {
        _firstUpdateCheckTimer.setSingleShot(true);
        _firstUpdateCheckTimer.setInterval(_timing.firstUpdateCheckDelay);
        connect(&_firstUpdateCheckTimer, &QTimer::timeout, this, [this] {
            if (_mounted && _settings.autoCheckUpdates)
                _startDetached(_checkUpdatesInBackground());
        });
        _firstUpdateCheckTimer.start();
    }
    if (selfUpdates()) {
        _updateCheckTimer.setInterval(_timing.updateCheckPeriod);
        connect(&_updateCheckTimer, &QTimer::timeout, this, [this] { _startDetached(_checkUpdatesInBackground()); });
        _updateCheckTimer.start();
    }

    const QString updateError = qEnvironmentVariable("KORVANTA_UPDATE_ERROR");
    if (!updateError.isEmpty())
        _pendingUpdateError = updateError;
}

void KorvantaAppState::readSecrets()
{
    if (_secretsRead)
        return;
    const AppSettings stored = _database->getSettings(_settings.lang);
    _settings.syncKey = stored.syncKey;
    _settings.sttApiKey = stored.sttApiKey;
    _secretsRead = true;
    _saveStartSettings();
}

void KorvantaAppState::_saveStartSettings()
{
    // The first start marks the hint seen, so it can only show on a first
    // start with an empty store. Later starts save only to move a secret an
    // older release left in the table: a save writes both secrets back to
    // the keyring, a dozen round trips.
    // The start at login is offered once, in the same save.
    const bool offerLoginStart = _loginStart && _offerLoginStart && !_settings.loginStartOffered;
    if (offerLoginStart)
        _turnOnLoginStart();
    if (!_settings.composerHintSeen || offerLoginStart || _database->hasPlainSecrets()) {
        _settings = _settings.copyWith(
            {.composerHintSeen = true, .loginStartOffered = _settings.loginStartOffered || offerLoginStart});
        _database->saveSettings(_settings);
    }
}

QString KorvantaAppState::_actionFailed(const char *detail) const
{
    qCWarning(lcController).noquote() << "Action failed:" << QString::fromUtf8(detail);
    return AppStrings::of(_settings.lang)
        .pick(QStringLiteral("Не удалось сохранить изменение: файл напоминаний сейчас недоступен. Попробуйте ещё раз."),
              QStringLiteral("The change could not be saved: the reminders file is not available right now. Please "
                             "try again."),
              QStringLiteral("La modification n’a pas pu être enregistrée : le fichier des rappels est indisponible "
                             "pour le moment. Réessayez."));
}

void KorvantaAppState::_turnOnLoginStart()
{
    // Reminders must survive a reboot without the user knowing to ask. The
    // offer is remembered even when it failed, so a later start never
    // overrules a user who turned it off.
    try {
        if (!_loginStart->isEnabled())
            _loginStart->setEnabled(true);
    } catch (const std::exception &failure) {
        qCWarning(lcController).noquote() << "Start at login could not be turned on:" << failure.what();
    }
}

void KorvantaAppState::afterFirstFrame()
{
    if (!_pendingUpdateError)
        return;
    const QString code = *std::exchange(_pendingUpdateError, std::nullopt);
    emit snackBarRequested(AppStrings::of(_settings.lang).updateInstallError(code));
}

void KorvantaAppState::dispose()
{
    if (!_mounted)
        return;
    _mounted = false;
    disconnect(_lifecycleConnection);
    _menuBarTimer.stop();
    _outsideChangeTimer.stop();
    _firstUpdateCheckTimer.stop();
    _updateCheckTimer.stop();
    if (_scheduler)
        _scheduler->dispose();
    if (_sync)
        _sync->dispose();
    if (_updateService)
        _updateService->dispose();
    _database->close();
}

void KorvantaAppState::didBecomeActive()
{
    if (!_mounted)
        return;
    _startDetached(_scheduler->tick(_clock()));
    _startDetached(_sync->syncNow());
    _guarded([this] { _reloadFromDb(); });
    _startDetached(_checkUpdatesInBackground(_timing.resumeUpdateCheckInterval));
}

void KorvantaAppState::_reloadFromDb()
{
    // Stamped before reading: a commit from elsewhere that lands during the
    // reads makes the next tick read again instead of going unnoticed.
    const ReminderDatabase::ChangeStamp stamp = _database->changeStamp();
    _lists = ReminderLists::read(*_database);
    _listsStamp = stamp;
    _publishLists();
}

void KorvantaAppState::_reloadIfChangedElsewhere()
{
    if (!_mounted)
        return;
    try {
        if (_listsStamp && _database->changeStamp().otherConnections == _listsStamp->otherConnections)
            return;
        _reloadFromDb();
    } catch (const std::exception &error) {
        // The next tick tries again; the lists on screen stay as they were.
        qCWarning(lcController).noquote() << "Reload after an outside change failed:" << error.what();
    }
}

void KorvantaAppState::_reloadAfter(qint64 id, const ReminderDatabase::ChangeStamp &before)
{
    if (!_listsStamp || *_listsStamp != before) {
        _reloadFromDb();
        return;
    }
    _lists.replaceRow(id, _database->getReminder(id));
    // Only this row was read again: what other processes committed since
    // `before` is not in the lists yet, and the next tick must see that.
    _listsStamp = ReminderDatabase::ChangeStamp{before.otherConnections, _database->changeStamp().thisConnection};
    _publishLists();
}

void KorvantaAppState::_publishLists()
{
    if (_mounted) {
        _active.apply(_lists.active);
        _completed.apply(_lists.completed);
        _trash.apply(_lists.trash);
        _notes.apply(_lists.notes);
    }
    _syncMenuBar(_lists.active);
    _syncNativeNotifications();
}

void KorvantaAppState::_applySettings(const AppSettings &requested)
{
    AppSettings settings = requested;
    if (!_secretsRead) {
        // The caller changed ours, which lack the secrets yet: saved as
        // they are, they would take the secrets out of the credential store.
        readSecrets();
        settings.syncKey = _settings.syncKey;
        settings.sttApiKey = _settings.sttApiKey;
    }
    try {
        _database->saveSettings(settings);
        _settings = settings;
    } catch (const CredentialStoreUnavailable &) {
        // Everything but the secret was saved: show what the store now holds,
        // and let the caller tell the user about the secret.
        _settings = _database->getSettings(_settings.lang);
        if (_feedback)
            _feedback->setEnabled(_settings.uiSoundsEnabled);
        emit settingsChanged();
        throw;
    }
    if (_feedback)
        _feedback->setEnabled(_settings.uiSoundsEnabled);
    emit settingsChanged();
}

void KorvantaAppState::updateSettings(const AppSettings &settings)
{
    // A secret the session cannot keep still leaves every other setting
    // saved: sync, the tray and the notification buttons follow them before
    // the caller hears of the secret.
    const auto followSettings = [this] {
        _sync->refreshIdleOrSync();
        _syncMenuBar();
        _syncNativeNotifications();
    };
    try {
        _applySettings(settings);
    } catch (const CredentialStoreUnavailable &) {
        followSettings();
        throw;
    }
    followSettings();
}

void KorvantaAppState::setBrightnessMode(const QString &mode)
{
    const std::optional<AppBrightnessMode> value = enumFromName<AppBrightnessMode>(mode);
    if (value)
        _guarded([&] { updateSettings(_settings.copyWith({.brightnessMode = *value})); });
}

void KorvantaAppState::setVisualStyle(const QString &style)
{
    const std::optional<AppVisualStyle> value = enumFromName<AppVisualStyle>(style);
    if (value)
        _guarded([&] { updateSettings(_settings.copyWith({.visualStyle = *value})); });
}

void KorvantaAppState::dismissUpdate()
{
    if (_availableUpdate)
        _dismissedUpdateKey = _updateKey(*_availableUpdate);
    _availableUpdate.reset();
    emit availableUpdateChanged();
}

void KorvantaAppState::setAvailableUpdate(std::optional<UpdateInfo> info)
{
    _availableUpdate = std::move(info);
    emit availableUpdateChanged();
}

void KorvantaAppState::handleSyncHeaderTap()
{
    if (_settings.syncConfigured())
        _startDetached(_sync->syncNow());
    else
        openSettings(false);
}

void KorvantaAppState::openSettings(bool checkUpdatesOnOpen)
{
    // The dialog shows the sync key and saves what it shows.
    try {
        readSecrets();
    } catch (const std::exception &failure) {
        qCWarning(lcController).noquote() << "The secrets could not be read:" << failure.what();
        return;
    }
    emit openSettingsRequested(checkUpdatesOnOpen && selfUpdates());
}

QCoro::Task<void> KorvantaAppState::_checkUpdatesInBackground(std::optional<std::chrono::milliseconds> minInterval)
{
    if (!_mounted || !selfUpdates() || !_settings.autoCheckUpdates || _installing)
        co_return;
    const qint64 now = _clock();
    if (minInterval && _lastUpdateCheck && now - *_lastUpdateCheck < minInterval->count())
        co_return;
    _lastUpdateCheck = now;
    const std::weak_ptr<bool> alive = _alive;
    try {
        const UpdateCheckResult result = co_await _updateService->checkForUpdates(_settings.lang);
        if (!alive.lock() || !_mounted)
            co_return;
        if (result.status == UpdateStatus::upToDate && _availableUpdate) {
            setAvailableUpdate(std::nullopt);
        } else if (result.status == UpdateStatus::updateAvailable && result.info
                   && _updateKey(*result.info) != _dismissedUpdateKey) {
            setAvailableUpdate(result.info);
        }
    } catch (...) {
        // A background check that fails leaves the offer as it was.
    }
}

QCoro::Task<void> KorvantaAppState::_installUpdate(ReleasePackage package, UpdateProgress onProgress)
{
    _installing = true;
    emit installingChanged();
    const std::weak_ptr<bool> alive = _alive;
    DesktopBridge *bridge = _macos.get();
    std::exception_ptr failure;
    try {
        // Made before it is awaited: GCC 12 can destroy lambda temporaries
        // inside a co_await expression twice.
        auto installing = _updater->install(
            std::move(package), std::move(onProgress), [bridge] { bridge->quitApp(); },
            [bridge]() -> QCoro::Task<QString> { co_return co_await bridge->getSupportDirectory(); });
        co_await std::move(installing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.lock()) {
        _installing = false;
        emit installingChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void KorvantaAppState::_logDetachedFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qCWarning(lcController).noquote() << "background task failed:" << error.what();
    } catch (...) {
        qCWarning(lcController) << "background task failed";
    }
}

} // namespace korvanta
