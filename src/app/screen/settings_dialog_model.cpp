#include "app/screen/settings_dialog_model.h"

#include "app/app_controller.h"
#include "i18n/app_strings.h"
#include "store/credential_store.h"
#include "sync/sync_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcSettingsDialog, "korvanta.settings")

namespace korvanta {
namespace {

/// The three-way choice of the dialog's texts, written at the place of use.
QString tr3(AppLang lang, const char *ru, const char *en, const char *fr)
{
    return pickByLang(lang, QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(fr));
}

QString twoDigitHour(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

/// The install handed to the controller, started only after the working
/// values are stored. A free coroutine: it must not depend on the dialog,
/// which may close (and be destroyed) while the installation runs on.
QCoro::Task<void> installAfterSave(std::function<QCoro::Task<void>(ReleasePackage, UpdateProgress)> install,
                                   ReleasePackage package, UpdateProgress onProgress)
{
    if (!install)
        co_return;
    co_await install(std::move(package), std::move(onProgress));
}

} // namespace

SettingsDialogParameters SettingsDialogParameters::fromController(KorvantaAppState *app, UiFeedback *feedback,
                                                                  bool checkUpdatesOnOpen, Clock clock)
{
    Q_ASSERT(app);
    const QPointer<KorvantaAppState> weak = app;
    SettingsDialogParameters parameters;
    parameters.settings = app->settings();
    parameters.syncSnapshot = app->syncSnapshot();
    parameters.currentSyncSnapshot = [weak] { return weak ? weak->syncSnapshot() : SyncSnapshot::disabled(); };
    parameters.onSyncNow = [weak](AppSettings draft) -> QCoro::Task<bool> {
        if (!weak)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return weak->syncDraftAndSave(std::move(draft));
    };
    parameters.onChanged = [weak](const AppSettings &draft) {
        if (weak)
            weak->updateSettings(draft);
    };
    parameters.onQuit = [weak] {
        if (weak && weak->bridge())
            weak->bridge()->quitApp();
    };
    parameters.updateService = &app->updateService();
    parameters.pendingUpdate = app->availableUpdate();
    parameters.onUpdateChecked = [weak](std::optional<UpdateInfo> info) {
        if (weak)
            weak->setAvailableUpdate(std::move(info));
    };
    parameters.checkUpdatesOnOpen = checkUpdatesOnOpen;
    parameters.onInstallUpdate = [weak](ReleasePackage package, UpdateProgress onProgress) -> QCoro::Task<void> {
        if (!weak)
            return []() -> QCoro::Task<void> { co_return; }();
        return weak->_installUpdate(std::move(package), std::move(onProgress));
    };
    parameters.readInstalledVersion = [weak]() -> QCoro::Task<AppVersion> {
        if (!weak)
            return korvanta::readInstalledVersion();
        return weak->updateService().installedVersion();
    };
    parameters.feedback = feedback;
    parameters.selfUpdates = app->selfUpdates();
    parameters.checkUpdatesOnOpen = checkUpdatesOnOpen && app->selfUpdates();
    parameters.loginStart = app->loginStart();
    parameters.clock = std::move(clock);
    return parameters;
}

const QList<int> &SettingsDialogModel::morningHours()
{
    return AppSettings::morningHourChoices();
}

const QList<int> &SettingsDialogModel::eveningHours()
{
    return AppSettings::eveningHourChoices();
}

const QList<int> &SettingsDialogModel::noTimeMinuteChoices()
{
    return AppSettings::noTimeMinuteChoices();
}

SettingsDialogModel::SettingsDialogModel(SettingsDialogParameters parameters, QObject *parent)
    : QObject(parent), _parameters(std::move(parameters))
{
    const AppSettings &s = _parameters.settings;
    _lang = s.lang;
    _brightnessMode = s.brightnessMode;
    _visualStyle = s.visualStyle;
    _menuBarDisplay = s.menuBarDisplay;
    _morningHour = s.defaultMorningHour;
    _eveningHour = s.eveningHour;
    _noTimeMinutes = s.defaultNoTimeMinutes;
    _persistentNags = s.persistentNags;
    _soundEnabled = s.soundEnabled;
    _uiSoundsEnabled = s.uiSoundsEnabled;
    _syncEnabled = s.syncEnabled;
    _autoCheckUpdates = s.autoCheckUpdates;
    _startAtLogin = _parameters.loginStart && _parameters.loginStart->isEnabled();
    _syncUrlCtrl = s.syncServerUrl;
    _syncKeyCtrl = s.syncKey;
    _syncSnapshot = _parameters.syncSnapshot;
    if (_parameters.pendingUpdate)
        _updateResult = UpdateCheckResult::updateAvailable(*_parameters.pendingUpdate);
    if (!_parameters.clock)
        _parameters.clock = systemClock();

    _followUpdateResult();

    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(textSaveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, [this] {
        if (_shown)
            saveImmediate();
    });

    _readInstalledVersion();
}

SettingsDialogModel::~SettingsDialogModel()
{
    // Taken down without a close (the program is ending): what was typed is
    // still stored.
    if (_shown && _saveTimer.isActive()) {
        _saveTimer.stop();
        saveImmediate();
    }
    _shown = false;
}

// --- texts ----------------------------------------------------------------------

QVariantMap SettingsDialogModel::strings() const
{
    const AppLang l = _lang;
    return {
        {QStringLiteral("title"), tr3(l, "Настройки", "Settings", "Paramètres")},
        {QStringLiteral("close"), tr3(l, "Закрыть", "Close", "Fermer")},
        {QStringLiteral("languageSection"), tr3(l, "Язык интерфейса", "Interface language", "Langue de l’interface")},
        {QStringLiteral("langRu"), QStringLiteral("Русский 🇷🇺")},
        {QStringLiteral("langEn"), QStringLiteral("English 🇬🇧")},
        {QStringLiteral("langFr"), QStringLiteral("Français 🇫🇷")},
        {QStringLiteral("appearanceSection"), tr3(l, "Оформление и шрифт", "Appearance & Font", "Apparence et police")},
        {QStringLiteral("colorMode"), tr3(l, "Режим яркости", "Color mode", "Mode d’affichage")},
        {QStringLiteral("brightnessSystem"), tr3(l, "🖥 Авто", "🖥 Auto", "🖥 Auto")},
        {QStringLiteral("brightnessLight"), tr3(l, "☀️ Светлая", "☀️ Light", "☀️ Clair")},
        {QStringLiteral("brightnessDark"), tr3(l, "🌙 Тёмная", "🌙 Dark", "🌙 Sombre")},
        {QStringLiteral("visualTheme"),
         tr3(l, "Тема оформления и шрифт", "Visual theme & font", "Thème visuel et police")},
        {QStringLiteral("styleClassic"), tr3(l, "✨ Классика (SF)", "✨ Classic (SF)", "✨ Classique (SF)")},
        {QStringLiteral("styleEditorial"),
         tr3(l, "📖 Редакция (Georgia)", "📖 Editorial (Georgia)", "📖 Éditorial (Georgia)")},
        {QStringLiteral("styleCyberMono"),
         tr3(l, "⌨️ Терминал (Menlo)", "⌨️ Terminal (Menlo)", "⌨️ Terminal (Menlo)")},
        {QStringLiteral("syncSection"), tr3(l, "Облачная синхронизация", "Cloud Sync", "Synchronisation cloud")},
        {QStringLiteral("syncSwitch"), tr3(l, "Включить синхронизацию между устройствами", "Enable sync across devices",
                                           "Activer la synchronisation multi-appareils")},
        {QStringLiteral("syncUrl"), tr3(l, "URL синк-сервера", "Sync server URL", "URL du serveur de synchro")},
        {QStringLiteral("syncKey"),
         tr3(l, "Ключ синхронизации (Sync Key)", "Sync Key", "Clé de synchronisation (Sync Key)")},
        {QStringLiteral("keyWarning"),
         tr3(l,
             "Никому не передавайте ключ: с ним можно читать и менять все ваши напоминания. Отправляйте его только "
             "боту в личном чате.",
             "Never share this key: anyone who has it can read and change all your reminders. Send it only to the "
             "bot in a private chat.",
             "Ne partagez jamais cette clé : quiconque la possède peut lire et modifier tous vos rappels. "
             "Envoyez-la uniquement au bot, en message privé.")},
        {QStringLiteral("generate"), tr3(l, "Сгенерировать", "Generate", "Générer")},
        {QStringLiteral("copy"), tr3(l, "Копировать", "Copy", "Copier")},
        {QStringLiteral("keyCopied"),
         tr3(l, "Ключ скопирован в буфер обмена", "Sync key copied to clipboard", "Clé copiée dans le presse-papiers")},
        {QStringLiteral("syncNow"), tr3(l, "Синхронизировать сейчас", "Sync now", "Synchroniser maintenant")},
        {QStringLiteral("syncHelp"),
         tr3(l,
             "Скопируйте ключ и отправьте боту команду /sync <ключ>. После этого бот и приложение работают с одной "
             "базой: задачи из приложения придут в Telegram, а созданные в боте — в приложение.",
             "Copy the key and send the bot /sync <key>. The bot and the app then share one database: app "
             "reminders arrive in Telegram, and bot reminders appear in the app.",
             "Copiez la clé et envoyez au bot /sync <clé>. Le bot et l’application partagent alors une seule base : "
             "les rappels de l’application arrivent dans Telegram, et ceux du bot apparaissent dans l’application.")},
        {QStringLiteral("confirmTitle"),
         tr3(l, "Сгенерировать новый ключ?", "Generate a new key?", "Générer une nouvelle clé ?")},
        {QStringLiteral("confirmText"),
         tr3(l,
             "Синхронизация на этом устройстве остановится, пока вы не отправите боту /sync <новый ключ>. "
             "Устройства со старым ключом продолжат работать.",
             "Sync on this device stops until you send /sync <new key> to the bot. Devices using the old key keep "
             "working.",
             "La synchronisation de cet appareil s’arrête tant que vous n’envoyez pas /sync <nouvelle clé> au bot. "
             "Les appareils avec l’ancienne clé continuent de fonctionner.")},
        {QStringLiteral("cancel"), tr3(l, "Отмена", "Cancel", "Annuler")},
        // The eye button of the key field, by what it does.
        {QStringLiteral("showKey"), tr3(l, "Показать ключ", "Show key", "Afficher la clé")},
        {QStringLiteral("hideKey"), tr3(l, "Скрыть ключ", "Hide key", "Masquer la clé")},
        {QStringLiteral("scheduleSection"),
         tr3(l, "Расписание и поведение", "Schedule & Behavior", "Planification et comportement")},
        {QStringLiteral("morningHour"),
         tr3(l, "Утренний час («завтра», только дата)", "Morning hour (“tomorrow”, date-only)",
             "Heure du matin (« demain », date seule)")},
        {QStringLiteral("eveningHour"),
         tr3(l, "Вечерний час («На вечер»)", "Evening hour (“This evening”)", "Heure du soir (« Ce soir »)")},
        {QStringLiteral("noTimeMinutes"), tr3(l, "Без времени — напомнить через (мин)",
                                              "No time given — remind in (min)", "Sans heure — rappeler dans (min)")},
        {QStringLiteral("persistentNags"),
         tr3(l, "Настойчивые повторы", "Persistent follow-ups", "Rappels insistants")},
        {QStringLiteral("persistentNagsHint"),
         tr3(l, "Повторять через +45 мин, +345 мин и далее раз в сутки, пока не нажато «Готово»",
             "Repeat at +45m, +345m, then daily until marked Done",
             "Répéter à +45 min, +345 min puis chaque jour jusqu’à validation")},
        {QStringLiteral("sound"), tr3(l, "Звук уведомлений", "Notification sound", "Son de notification")},
        {QStringLiteral("soundHint"),
         tr3(l, "Звуковые сигналы при напоминаниях", "Sound alert on delivery", "Signal sonore à chaque rappel")},
        {QStringLiteral("uiSounds"), tr3(l, "Звуки действий", "Action sounds", "Sons des actions")},
        {QStringLiteral("uiSoundsHint"), tr3(l, "Короткий сигнал при создании, выполнении и других действиях",
                                             "A short chime when you create, complete or change a reminder",
                                             "Un court signal à la création, validation ou modification")},
        {QStringLiteral("updateSection"),
         tr3(l, "Обновление приложения", "App Update", "Mise à jour de l’application")},
        {QStringLiteral("currentVersion"), tr3(l, "Текущая версия", "Current version", "Version actuelle")},
        {QStringLiteral("checkNow"), tr3(l, "Проверить сейчас", "Check now", "Vérifier maintenant")},
        {QStringLiteral("checking"),
         tr3(l, "Проверка обновлений…", "Checking for updates…", "Vérification des mises à jour…")},
        {QStringLiteral("autoCheck"), tr3(l, "Проверять обновления автоматически", "Check for updates automatically",
                                          "Vérifier les mises à jour automatiquement")},
        {QStringLiteral("autoCheckHint"),
         tr3(l, "Проверять при запуске и уведомлять о новых версиях", "Check on launch and notify about new releases",
             "Vérifier au lancement et avertir des nouvelles versions")},
        {QStringLiteral("packageManagerUpdates"),
         tr3(l, "Обновления приходят через менеджер пакетов системы.",
             "Updates come from your system's package manager.",
             "Les mises à jour arrivent par le gestionnaire de paquets du système.")},
        {QStringLiteral("startAtLogin"),
         tr3(l, "Запускать при входе в систему", "Start at login", "Lancer à l’ouverture de session")},
        {QStringLiteral("startAtLoginHint"),
         tr3(l, "Корванта ждёт в трее, чтобы напоминания приходили и после перезагрузки",
             "Korvanta waits in the tray, so reminders still come after a restart",
             "Korvanette attend dans la zone de notification pour que les rappels arrivent même après un "
             "redémarrage")},
        // The tray is named as the user's desktop names it.
        {QStringLiteral("trayNote"),
#ifdef Q_OS_WIN
         tr3(l,
             "Закрытие окна сворачивает приложение в область уведомлений (трей) Windows, чтобы уведомления "
             "продолжали приходить.",
             "Closing the window minimizes Korvanta to the Windows system tray so notifications still fire.",
             "Fermer la fenêtre réduit Korvanette dans la zone de notification Windows pour que les notifications "
             "continuent de fonctionner.")},
#else
         tr3(l,
             "Закрытие окна сворачивает приложение в область уведомлений (трей), чтобы уведомления "
             "продолжали приходить.",
             "Closing the window minimizes Korvanta to the system tray so notifications still fire.",
             "Fermer la fenêtre réduit Korvanette dans la zone de notification pour que les notifications "
             "continuent de fonctionner.")},
#endif
        {QStringLiteral("quit"), tr3(l, "Выйти из Корванты", "Quit Korvanta", "Quitter Korvanette")},
    };
}

QStringList SettingsDialogModel::morningOptions() const
{
    QStringList labels;
    for (int hour : morningHours())
        labels.append(twoDigitHour(hour));
    return labels;
}

QStringList SettingsDialogModel::eveningOptions() const
{
    QStringList labels;
    for (int hour : eveningHours())
        labels.append(twoDigitHour(hour));
    return labels;
}

QStringList SettingsDialogModel::noTimeOptions() const
{
    const QString unit = _lang == AppLang::ru ? QStringLiteral(" мин") : QStringLiteral(" min");
    QStringList labels;
    for (int minutes : noTimeMinuteChoices())
        labels.append(QString::number(minutes) + unit);
    return labels;
}

int SettingsDialogModel::morningIndex() const
{
    return std::max<int>(0, morningHours().indexOf(_morningHour));
}

int SettingsDialogModel::eveningIndex() const
{
    return std::max<int>(0, eveningHours().indexOf(_eveningHour));
}

int SettingsDialogModel::noTimeIndex() const
{
    return std::max<int>(0, noTimeMinuteChoices().indexOf(_noTimeMinutes));
}

bool SettingsDialogModel::canSyncNow() const
{
    return _syncKeyCtrl.trimmed().size() >= minSyncKeyLength && !_syncing;
}

QString SettingsDialogModel::_clockText(const QDateTime &time) const
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString SettingsDialogModel::syncErrorText(AppLang lang, const std::optional<QString> &error)
{
    if (error && *error == u"unlinked") {
        return tr3(lang, "Ключ не привязан к Telegram. Откройте бота и отправьте /sync <ключ>.",
                   "The key is not linked to Telegram. Open the bot and send /sync <key>.",
                   "La clé n’est pas associée à Telegram. Ouvrez le bot et envoyez /sync <clé>.");
    }
    return AppStrings::of(lang).syncStatusError(error.value_or(QStringLiteral("offline")));
}

QString SettingsDialogModel::_syncStatusText() const
{
    if (_syncMessage)
        return *_syncMessage;
    switch (_syncSnapshot.phase) {
    case SyncPhase::disabled: return tr3(_lang, "Синхронизация выключена", "Sync disabled", "Synchro désactivée");
    case SyncPhase::syncing: return tr3(_lang, "Синхронизация…", "Syncing…", "Synchronisation…");
    case SyncPhase::synced: {
        const QDateTime at = _syncSnapshot.lastSyncAt.value_or(QDateTime::fromMSecsSinceEpoch(_parameters.clock()));
        return AppStrings::of(_lang).syncStatusOk(_clockText(at));
    }
    case SyncPhase::error: return syncErrorText(_lang, _syncSnapshot.message);
    }
    return {};
}

QString SettingsDialogModel::_syncStatusIcon() const
{
    if (_syncMessage)
        return _lastSyncOk ? QStringLiteral("check") : QStringLiteral("error");
    switch (_syncSnapshot.phase) {
    case SyncPhase::synced: return QStringLiteral("check");
    case SyncPhase::error: return QStringLiteral("error");
    default: return QStringLiteral("none");
    }
}

QString SettingsDialogModel::updateResultName() const
{
    if (!_updateResult)
        return {};
    switch (_updateResult->status) {
    case UpdateStatus::upToDate: return QStringLiteral("upToDate");
    case UpdateStatus::updateAvailable:
        return _updateResult->info ? QStringLiteral("updateAvailable") : QStringLiteral("error");
    case UpdateStatus::error: return QStringLiteral("error");
    }
    return QStringLiteral("error");
}

QString SettingsDialogModel::updateResultText() const
{
    const QString kind = updateResultName();
    if (kind.isEmpty())
        return {};
    if (kind == u"upToDate")
        return tr3(_lang, "У вас установлена последняя версия", "You have the latest version",
                   "Vous utilisez la dernière version");
    if (kind == u"updateAvailable")
        return AppStrings::of(_lang).updateAvailableVersion(_updateResult->info->package.version);
    return tr3(_lang, "Не удалось проверить обновления", "Failed to check for updates",
               "Échec de la vérification des mises à jour");
}

QString SettingsDialogModel::updateNotes() const
{
    if (updateResultName() != u"updateAvailable" || !_updateResult->info->notes)
        return {};
    return _updateResult->info->notes->trimmed();
}

QString SettingsDialogModel::installedVersionText() const
{
    if (!_installedVersion)
        return QStringLiteral("Korvanta");
    return QStringLiteral("Korvanta v%1 (%2)").arg(_installedVersion->version).arg(_installedVersion->build);
}

// --- changes --------------------------------------------------------------------

AppSettings SettingsDialogModel::buildDraftSettings() const
{
    const QString url = _syncUrlCtrl.trimmed();
    return _parameters.settings.copyWith({
        .autoCheckUpdates = _autoCheckUpdates,
        .brightnessMode = _brightnessMode,
        .composerHintSeen = _parameters.settings.composerHintSeen,
        .defaultMorningHour = _morningHour,
        .defaultNoTimeMinutes = _noTimeMinutes,
        .eveningHour = _eveningHour,
        .lang = _lang,
        .menuBarDisplay = _menuBarDisplay,
        .persistentNags = _persistentNags,
        .soundEnabled = _soundEnabled,
        .syncEnabled = _syncEnabled,
        .syncKey = _syncKeyCtrl.trimmed(),
        .syncServerUrl = url.isEmpty() ? AppSettings::defaultSyncServerUrl() : url,
        .uiSoundsEnabled = _uiSoundsEnabled,
        .visualStyle = _visualStyle,
    });
}

void SettingsDialogModel::saveImmediate()
{
    if (!_parameters.onChanged)
        return;
    QString failure;
    try {
        _parameters.onChanged(buildDraftSettings());
    } catch (const CredentialStoreError &error) {
        // The message names the keyring's failure, never the secret.
        qCWarning(lcSettingsDialog).noquote() << "Settings saved without the sync key:" << error.what();
        failure = tr3(_lang, "Не удалось сохранить ключ синхронизации в хранилище паролей системы.",
                      "The sync key could not be stored in the system keyring.",
                      "Impossible d’enregistrer la clé de synchronisation dans le trousseau du système.");
    } catch (const std::exception &error) {
        qCWarning(lcSettingsDialog).noquote() << "Settings could not be saved:" << error.what();
        failure = tr3(_lang, "Не удалось сохранить настройки.", "The settings could not be saved.",
                      "Impossible d’enregistrer les paramètres.");
    }
    if (failure != _saveError) {
        _saveError = failure;
        emit stateChanged();
    }
}

void SettingsDialogModel::_changed()
{
    emit valuesChanged();
    emit stateChanged();
    saveImmediate();
}

void SettingsDialogModel::setLang(const QString &lang)
{
    const std::optional<AppLang> value = enumFromName<AppLang>(lang);
    if (!value || *value == _lang)
        return;
    _lang = *value;
    if (_updateButton)
        _updateButton->setLang(langName());
    _changed();
}

void SettingsDialogModel::setBrightnessMode(const QString &mode)
{
    const std::optional<AppBrightnessMode> value = enumFromName<AppBrightnessMode>(mode);
    if (!value || *value == _brightnessMode)
        return;
    _brightnessMode = *value;
    _changed();
}

void SettingsDialogModel::setVisualStyle(const QString &style)
{
    const std::optional<AppVisualStyle> value = enumFromName<AppVisualStyle>(style);
    if (!value || *value == _visualStyle)
        return;
    _visualStyle = *value;
    _changed();
}

void SettingsDialogModel::setMorningHour(int hour)
{
    if (!morningHours().contains(hour) || hour == _morningHour)
        return;
    _morningHour = hour;
    _changed();
}

void SettingsDialogModel::setEveningHour(int hour)
{
    if (!eveningHours().contains(hour) || hour == _eveningHour)
        return;
    _eveningHour = hour;
    _changed();
}

void SettingsDialogModel::setNoTimeMinutes(int minutes)
{
    if (!noTimeMinuteChoices().contains(minutes) || minutes == _noTimeMinutes)
        return;
    _noTimeMinutes = minutes;
    _changed();
}

void SettingsDialogModel::setPersistentNags(bool on)
{
    if (on == _persistentNags)
        return;
    _persistentNags = on;
    _changed();
}

void SettingsDialogModel::setSoundEnabled(bool on)
{
    if (on == _soundEnabled)
        return;
    _soundEnabled = on;
    _changed();
}

void SettingsDialogModel::setUiSoundsEnabled(bool on)
{
    if (on == _uiSoundsEnabled)
        return;
    _uiSoundsEnabled = on;
    if (on && _parameters.feedback) {
        // The sample must sound now, before the store round trip switches
        // the sounds on too.
        _parameters.feedback->setEnabled(true);
        _parameters.feedback->completed();
    }
    _changed();
}

void SettingsDialogModel::setSyncEnabled(bool on)
{
    if (on == _syncEnabled)
        return;
    if (on && _syncKeyCtrl.trimmed().isEmpty())
        _syncKeyCtrl = generateSyncKey();
    _syncEnabled = on;
    _changed();
}

void SettingsDialogModel::setAutoCheckUpdates(bool on)
{
    if (on == _autoCheckUpdates)
        return;
    _autoCheckUpdates = on;
    _changed();
}

void SettingsDialogModel::setStartAtLogin(bool on)
{
    LoginStart *loginStart = _parameters.loginStart;
    if (!loginStart)
        return;
    try {
        loginStart->setEnabled(on);
        _startAtLoginError.clear();
    } catch (const std::exception &failure) {
        const QString reason = QString::fromUtf8(failure.what());
        _startAtLoginError =
            tr3(_lang, "Не удалось изменить запуск при входе: ", "Start at login could not be changed: ",
                "Impossible de modifier le lancement à l’ouverture de session : ")
            + reason;
    }
    _startAtLogin = loginStart->isEnabled();
    emit startAtLoginChanged();
}

void SettingsDialogModel::setSyncUrl(const QString &text)
{
    if (text == _syncUrlCtrl)
        return;
    _syncUrlCtrl = text;
    _onTextControllerChanged();
}

void SettingsDialogModel::setSyncKey(const QString &text)
{
    if (text == _syncKeyCtrl)
        return;
    _syncKeyCtrl = text;
    _onTextControllerChanged();
}

void SettingsDialogModel::_onTextControllerChanged()
{
    emit valuesChanged();
    emit stateChanged();
    if (_shown)
        _saveTimer.start(); // restarts: the save waits for a pause in typing
}

// --- actions --------------------------------------------------------------------

void SettingsDialogModel::toggleObscureKey()
{
    _obscureKey = !_obscureKey;
    emit stateChanged();
}

void SettingsDialogModel::copyKey()
{
    const QString key = _syncKeyCtrl.trimmed();
    if (key.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(key);
    if (!_keyCopied) {
        _keyCopied = true;
        emit stateChanged();
    }
}

void SettingsDialogModel::generatePressed()
{
    if (!_shown)
        return;
    if (_syncKeyCtrl.trimmed().isEmpty()) {
        _applyNewKey();
        return;
    }
    if (!_confirmingGenerate) {
        _confirmingGenerate = true;
        emit stateChanged();
    }
}

void SettingsDialogModel::confirmGenerate()
{
    if (!_confirmingGenerate)
        return;
    _confirmingGenerate = false;
    if (!_shown) {
        emit stateChanged();
        return;
    }
    _applyNewKey();
}

void SettingsDialogModel::cancelGenerate()
{
    if (!_confirmingGenerate)
        return;
    _confirmingGenerate = false;
    emit stateChanged();
}

void SettingsDialogModel::_applyNewKey()
{
    _syncKeyCtrl = generateSyncKey();
    _syncEnabled = true;
    _keyCopied = false;
    // A typed edit still waiting is part of what is stored now.
    _saveTimer.stop();
    _changed();
}

void SettingsDialogModel::triggerSyncNow()
{
    if (_syncing || !_shown)
        return;
    _syncNow();
}

QCoro::Task<void> SettingsDialogModel::_syncNow()
{
    _syncing = true;
    _syncMessage.reset();
    _saveTimer.stop();
    emit stateChanged();

    const QPointer<SettingsDialogModel> self = this;
    auto onSyncNow = _parameters.onSyncNow;
    bool ok = false;
    try {
        ok = onSyncNow ? co_await onSyncNow(buildDraftSettings()) : false;
    } catch (const std::exception &error) {
        // The settings could not be applied, so nothing was exchanged.
        qCWarning(lcSettingsDialog).noquote() << "Sync now failed before the exchange:" << error.what();
        ok = false;
    }
    if (!self || !self->_shown)
        co_return;
    _syncing = false;
    _lastSyncOk = ok;
    if (ok) {
        _syncMessage =
            AppStrings::of(_lang).syncStatusOk(_clockText(QDateTime::fromMSecsSinceEpoch(_parameters.clock())));
    } else {
        const SyncSnapshot now =
            _parameters.currentSyncSnapshot ? _parameters.currentSyncSnapshot() : _parameters.syncSnapshot;
        _syncMessage = syncErrorText(_lang, now.phase == SyncPhase::error ? now.message : std::nullopt);
    }
    emit stateChanged();
}

void SettingsDialogModel::triggerCheckForUpdates()
{
    if (_checkingUpdates || !_shown || !selfUpdates())
        return;
    _checkForUpdates();
}

QCoro::Task<void> SettingsDialogModel::_checkForUpdates()
{
    _checkingUpdates = true;
    emit stateChanged();

    const QPointer<SettingsDialogModel> self = this;
    UpdateCheckResult result = UpdateCheckResult::error();
    if (_parameters.updateService) {
        try {
            result = co_await _parameters.updateService->checkForUpdates(_lang);
        } catch (const std::exception &error) {
            qCWarning(lcSettingsDialog).noquote() << "Update check failed:" << error.what();
        }
    }
    if (!self || !self->_shown)
        co_return;
    _updateResult = result;
    _checkingUpdates = false;
    _followUpdateResult();
    emit stateChanged();
    if (_parameters.onUpdateChecked) {
        _parameters.onUpdateChecked(result.status == UpdateStatus::updateAvailable ? result.info
                                                                                   : std::optional<UpdateInfo>());
    }
}

QCoro::Task<void> SettingsDialogModel::_readInstalledVersion()
{
    if (!_parameters.readInstalledVersion)
        co_return;
    const QPointer<SettingsDialogModel> self = this;
    try {
        AppVersion version = co_await _parameters.readInstalledVersion();
        if (!self)
            co_return;
        _installedVersion = std::move(version);
        emit stateChanged();
    } catch (const std::exception &error) {
        // Shown as plain "Korvanta".
        qCWarning(lcSettingsDialog).noquote() << "Installed version unreadable:" << error.what();
    }
}

void SettingsDialogModel::afterFirstFrame()
{
    if (_parameters.checkUpdatesOnOpen && _shown) {
        _parameters.checkUpdatesOnOpen = false;
        triggerCheckForUpdates();
    }
}

void SettingsDialogModel::quit()
{
    if (_parameters.onQuit)
        _parameters.onQuit();
}

void SettingsDialogModel::close()
{
    if (!_shown)
        return;
    if (_saveTimer.isActive()) {
        _saveTimer.stop();
        saveImmediate();
    }
    _shown = false;
    _confirmingGenerate = false;
    emit shownChanged();
    emit closed();
}

void SettingsDialogModel::_followUpdateResult()
{
    const bool offered = updateResultName() == u"updateAvailable";
    if (_updateButton && (_updateButton->installing() || (offered && _updateButton->info() == *_updateResult->info)))
        return; // a running installation keeps its button
    if (_updateButton)
        _updateButton->deleteLater();
    _updateButton = nullptr;
    if (!offered)
        return;
    const QPointer<SettingsDialogModel> self = this;
    _updateButton = new UpdateButtonModel(
        *_updateResult->info, langName(),
        [self](ReleasePackage package, UpdateProgress onProgress) -> QCoro::Task<void> {
            if (!self)
                return installAfterSave({}, std::move(package), std::move(onProgress));
            return self->installUpdate(std::move(package), std::move(onProgress));
        },
        this);
}

QCoro::Task<void> SettingsDialogModel::installUpdate(ReleasePackage package, UpdateProgress onProgress)
{
    _saveTimer.stop();
    saveImmediate();
    return installAfterSave(_parameters.onInstallUpdate, std::move(package), std::move(onProgress));
}

} // namespace korvanta
