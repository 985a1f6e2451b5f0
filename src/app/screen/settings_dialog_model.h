#pragma once

#include "app/screen/update_button_model.h"
#include "desktop/login_start.h"
#include "desktop/ui_feedback.h"
#include "models/app_settings.h"
#include "models/clock.h"
#include "sync/sync_snapshot.h"
#include "update/update_progress.h"
#include "update/update_service.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvanta {

class KorvantaAppState;

/// What the settings dialog is given when it opens: the values in force and
/// the controller's actions it may call. Built from the controller with
/// `fromController`; tests may replace single members.
struct SettingsDialogParameters
{
    /// The settings in force; the working values start from them and every
    /// draft is a copy of them.
    AppSettings settings;
    /// The sync state when the dialog opened, shown under the sync switch.
    SyncSnapshot syncSnapshot;
    /// The sync state right now: a failed Sync now reports the error of the
    /// exchange it just ran, not that of the opening snapshot.
    std::function<SyncSnapshot()> currentSyncSnapshot;
    /// Applies and stores the settings, then runs one sync; true on success.
    std::function<QCoro::Task<bool>(AppSettings)> onSyncNow;
    /// Applies and stores the settings; may throw a store or credential error.
    std::function<void(const AppSettings &)> onChanged;
    std::function<void()> onQuit;
    /// Used by Check now; must outlive the dialog.
    UpdateService *updateService = nullptr;
    /// An update the controller already knows of.
    std::optional<UpdateInfo> pendingUpdate;
    /// Receives the outcome of each check made in the dialog.
    std::function<void(std::optional<UpdateInfo>)> onUpdateChecked;
    bool checkUpdatesOnOpen = false;
    /// Installs a release; completes only on failure, which it throws.
    std::function<QCoro::Task<void>(ReleasePackage, UpdateProgress)> onInstallUpdate;
    /// Reads the running program's version.
    std::function<QCoro::Task<AppVersion>()> readInstalledVersion;
    /// The interface sounds, switched on (with a sample) from the dialog.
    UiFeedback *feedback = nullptr;
    /// False when the package manager updates the program: the update
    /// section then says so and offers no check and no install.
    bool selfUpdates = true;
    /// The start at login the dialog's switch shows and changes; none hides
    /// the switch. Must outlive the dialog.
    LoginStart *loginStart = nullptr;
    Clock clock = systemClock();

    /// The dialog's parameters as the controller hands them over now. The
    /// callbacks hold the controller weakly: one that is gone does nothing.
    static SettingsDialogParameters fromController(KorvantaAppState *app, UiFeedback *feedback, bool checkUpdatesOnOpen,
                                                   Clock clock = systemClock());
};

/// The settings dialog's state and logic, one instance per opening.
///
/// It holds the working values, stores every change at once through the
/// controller (text fields 350 ms after the last edit, or at once when the
/// dialog closes), runs the dialog's three actions — a sync now, an update
/// check, a new sync key with its confirmation — and gives every text in the
/// dialog's own language, so a language switch re-renders everything at once.
///
/// Results of a check or a sync that arrive after the dialog closed (or after
/// this object was destroyed) are dropped. The sync key is never logged and
/// never part of an error text.
class SettingsDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for each opening of the settings dialog")

    // --- working values ------------------------------------------------------
    Q_PROPERTY(QString lang READ langName NOTIFY valuesChanged)
    Q_PROPERTY(QString brightnessMode READ brightnessModeName NOTIFY valuesChanged)
    Q_PROPERTY(QString visualStyle READ visualStyleName NOTIFY valuesChanged)
    Q_PROPERTY(int morningHour READ morningHour NOTIFY valuesChanged)
    Q_PROPERTY(int eveningHour READ eveningHour NOTIFY valuesChanged)
    Q_PROPERTY(int noTimeMinutes READ noTimeMinutes NOTIFY valuesChanged)
    Q_PROPERTY(bool persistentNags READ persistentNags NOTIFY valuesChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY valuesChanged)
    Q_PROPERTY(bool uiSoundsEnabled READ uiSoundsEnabled NOTIFY valuesChanged)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY valuesChanged)
    Q_PROPERTY(bool autoCheckUpdates READ autoCheckUpdates NOTIFY valuesChanged)
    /// The two text fields, as typed (untrimmed).
    Q_PROPERTY(QString syncUrl READ syncUrl WRITE setSyncUrl NOTIFY valuesChanged)
    Q_PROPERTY(QString syncKey READ syncKey WRITE setSyncKey NOTIFY valuesChanged)

    // --- what the dialog shows -------------------------------------------------
    /// Every fixed text in the dialog's language, by name (see strings()).
    Q_PROPERTY(QVariantMap strings READ strings NOTIFY stateChanged)
    /// The drop-downs' labels and the index shown as selected: the stored
    /// value's, or 0 when the stored value is not among them.
    Q_PROPERTY(QStringList morningOptions READ morningOptions NOTIFY stateChanged)
    Q_PROPERTY(QStringList eveningOptions READ eveningOptions NOTIFY stateChanged)
    Q_PROPERTY(QStringList noTimeOptions READ noTimeOptions NOTIFY stateChanged)
    Q_PROPERTY(int morningIndex READ morningIndex NOTIFY valuesChanged)
    Q_PROPERTY(int eveningIndex READ eveningIndex NOTIFY valuesChanged)
    Q_PROPERTY(int noTimeIndex READ noTimeIndex NOTIFY valuesChanged)
    Q_PROPERTY(bool obscureKey READ obscureKey NOTIFY stateChanged)
    Q_PROPERTY(bool keyCopied READ keyCopied NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY stateChanged)
    /// The trimmed key has at least 20 characters and no sync runs.
    Q_PROPERTY(bool canSyncNow READ canSyncNow NOTIFY stateChanged)
    Q_PROPERTY(QString syncStatusText READ syncStatusText NOTIFY stateChanged)
    /// "none", "check" or "error".
    Q_PROPERTY(QString syncStatusIcon READ syncStatusIcon NOTIFY stateChanged)
    /// The opening snapshot is in error: the status is drawn in the error colour.
    Q_PROPERTY(bool syncStatusIsError READ syncStatusIsError NOTIFY stateChanged)
    Q_PROPERTY(bool checkingUpdates READ checkingUpdates NOTIFY stateChanged)
    /// "" (no result yet), "upToDate", "updateAvailable" or "error".
    Q_PROPERTY(QString updateResult READ updateResultName NOTIFY stateChanged)
    /// The result row's text: up to date, the new version, or the failure.
    Q_PROPERTY(QString updateResultText READ updateResultText NOTIFY stateChanged)
    /// The offered update's release notes, trimmed; empty when blank.
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY stateChanged)
    /// The install button of the offered update (while the result offers
    /// one); its install first stores the working values.
    Q_PROPERTY(korvanta::UpdateButtonModel *updateButton READ updateButton NOTIFY stateChanged)
    /// "Korvanta v1.4.3 (2010)", or "Korvanta" while reading or unreadable.
    Q_PROPERTY(QString installedVersionText READ installedVersionText NOTIFY stateChanged)
    /// The Generate confirmation is asked.
    Q_PROPERTY(bool confirmingGenerate READ confirmingGenerate NOTIFY stateChanged)
    /// Why the last change could not be stored; empty when it was.
    Q_PROPERTY(QString saveError READ saveError NOTIFY stateChanged)
    /// Until closed.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// The program updates itself; false when the package manager does, and
    /// the update section shows `strings.packageManagerUpdates` instead.
    Q_PROPERTY(bool selfUpdates READ selfUpdates CONSTANT)
    /// The start at login switch exists on this platform.
    Q_PROPERTY(bool startAtLoginAvailable READ startAtLoginAvailable CONSTANT)
    /// The start at login is on, as the platform has it now.
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY startAtLoginChanged)
    /// Why the last change of the start at login failed; empty when it worked.
    Q_PROPERTY(QString startAtLoginError READ startAtLoginError NOTIFY startAtLoginChanged)

public:
    /// The pause after the last edit of a text field before it is stored.
    static constexpr int textSaveDelayMs = 350;
    /// Sync now needs a trimmed key at least this long.
    static constexpr int minSyncKeyLength = 20;

    static const QList<int> &morningHours();
    static const QList<int> &eveningHours();
    static const QList<int> &noTimeMinuteChoices();

    explicit SettingsDialogModel(SettingsDialogParameters parameters, QObject *parent = nullptr);
    ~SettingsDialogModel() override;

    QString langName() const { return name(_lang); }
    AppLang lang() const { return _lang; }
    QString brightnessModeName() const { return name(_brightnessMode); }
    QString visualStyleName() const { return name(_visualStyle); }
    int morningHour() const { return _morningHour; }
    int eveningHour() const { return _eveningHour; }
    int noTimeMinutes() const { return _noTimeMinutes; }
    bool persistentNags() const { return _persistentNags; }
    bool soundEnabled() const { return _soundEnabled; }
    bool uiSoundsEnabled() const { return _uiSoundsEnabled; }
    bool syncEnabled() const { return _syncEnabled; }
    bool autoCheckUpdates() const { return _autoCheckUpdates; }
    QString syncUrl() const { return _syncUrlCtrl; }
    QString syncKey() const { return _syncKeyCtrl; }

    QVariantMap strings() const;
    QStringList morningOptions() const;
    QStringList eveningOptions() const;
    QStringList noTimeOptions() const;
    int morningIndex() const;
    int eveningIndex() const;
    int noTimeIndex() const;
    bool obscureKey() const { return _obscureKey; }
    bool keyCopied() const { return _keyCopied; }
    bool syncing() const { return _syncing; }
    bool canSyncNow() const;
    QString syncStatusText() const { return _syncStatusText(); }
    QString syncStatusIcon() const { return _syncStatusIcon(); }
    bool syncStatusIsError() const { return _syncSnapshot.phase == SyncPhase::error; }
    bool checkingUpdates() const { return _checkingUpdates; }
    const std::optional<UpdateCheckResult> &updateResult() const { return _updateResult; }
    QString updateResultName() const;
    QString updateResultText() const;
    QString updateNotes() const;
    QString installedVersionText() const;
    UpdateButtonModel *updateButton() const { return _updateButton; }
    bool confirmingGenerate() const { return _confirmingGenerate; }
    QString saveError() const { return _saveError; }
    bool shown() const { return _shown; }
    bool selfUpdates() const { return _parameters.selfUpdates; }
    bool startAtLoginAvailable() const { return _parameters.loginStart != nullptr; }
    bool startAtLogin() const { return _startAtLogin; }
    QString startAtLoginError() const { return _startAtLoginError; }

    // --- changes (each stores at once) ------------------------------------------
    // A value outside the control's choices is ignored.
    Q_INVOKABLE void setLang(const QString &lang);
    Q_INVOKABLE void setBrightnessMode(const QString &mode);
    Q_INVOKABLE void setVisualStyle(const QString &style);
    Q_INVOKABLE void setMorningHour(int hour);
    Q_INVOKABLE void setEveningHour(int hour);
    Q_INVOKABLE void setNoTimeMinutes(int minutes);
    Q_INVOKABLE void setPersistentNags(bool on);
    Q_INVOKABLE void setSoundEnabled(bool on);
    /// Switching on also turns interface sounds on at once and plays the
    /// completion sound as a sample.
    Q_INVOKABLE void setUiSoundsEnabled(bool on);
    /// Switching on with a blank key first fills the key field with a new key.
    Q_INVOKABLE void setSyncEnabled(bool on);
    Q_INVOKABLE void setAutoCheckUpdates(bool on);
    /// Writes or removes the start at login at once; a failure leaves the
    /// switch as the platform has it and sets `startAtLoginError`.
    Q_INVOKABLE void setStartAtLogin(bool on);
    /// Text edits (`_onTextControllerChanged`): stored 350 ms after the last.
    void setSyncUrl(const QString &text);
    void setSyncKey(const QString &text);

    // --- actions ----------------------------------------------------------------
    Q_INVOKABLE void toggleObscureKey();
    /// Puts the trimmed key on the clipboard; an empty key does nothing.
    Q_INVOKABLE void copyKey();
    /// `_onGeneratePressed`: a new key at once when the field is blank,
    /// else asks first (confirmingGenerate).
    Q_INVOKABLE void generatePressed();
    /// The confirmation's Generate button.
    Q_INVOKABLE void confirmGenerate();
    /// Anything else that ends the confirmation.
    Q_INVOKABLE void cancelGenerate();
    /// `_triggerSyncNow`: ignored while a sync started here runs.
    Q_INVOKABLE void triggerSyncNow();
    /// `_triggerCheckForUpdates`: ignored while a check runs.
    Q_INVOKABLE void triggerCheckForUpdates();
    /// The dialog's first frame is on screen: the check asked for on opening
    /// starts now.
    Q_INVOKABLE void afterFirstFrame();
    /// The footer's quit.
    Q_INVOKABLE void quit();
    /// Ends the dialog: a pending text save is stored at once, and later
    /// results are dropped. Further calls do nothing.
    Q_INVOKABLE void close();

    /// The update row's install: stores the working values, then hands the
    /// release to the controller. Completes only on failure, which it throws.
    QCoro::Task<void> installUpdate(ReleasePackage package, UpdateProgress onProgress);

    /// `_buildDraftSettings`.
    AppSettings buildDraftSettings() const;
    /// `_saveImmediate`: hands the draft to the controller; a failure is
    /// published as saveError.
    void saveImmediate();

    /// `_syncErrorText`.
    static QString syncErrorText(AppLang lang, const std::optional<QString> &error);

signals:
    void valuesChanged();
    void stateChanged();
    void shownChanged();
    void startAtLoginChanged();
    /// The dialog has ended; the host takes it down.
    void closed();

private:
    QString _syncStatusText() const;
    QString _syncStatusIcon() const;
    /// A control changed: re-render and store.
    void _changed();
    void _onTextControllerChanged();
    void _applyNewKey();
    QCoro::Task<void> _checkForUpdates();
    QCoro::Task<void> _syncNow();
    QCoro::Task<void> _readInstalledVersion();
    QString _clockText(const QDateTime &time) const;
    /// Gives the offered update (if any) its install button.
    void _followUpdateResult();

    SettingsDialogParameters _parameters;
    AppLang _lang;
    AppBrightnessMode _brightnessMode;
    AppVisualStyle _visualStyle;
    MenuBarDisplay _menuBarDisplay;
    int _morningHour;
    int _eveningHour;
    int _noTimeMinutes;
    bool _persistentNags;
    bool _soundEnabled;
    bool _uiSoundsEnabled;
    bool _syncEnabled;
    bool _autoCheckUpdates;
    bool _startAtLogin = false;
    QString _startAtLoginError;
    QString _syncUrlCtrl;
    QString _syncKeyCtrl;
    SyncSnapshot _syncSnapshot;

    bool _checkingUpdates = false;
    std::optional<UpdateCheckResult> _updateResult;
    std::optional<AppVersion> _installedVersion;
    bool _obscureKey = true;
    bool _keyCopied = false;
    bool _syncing = false;
    std::optional<QString> _syncMessage;
    bool _lastSyncOk = true;
    QTimer _saveTimer;
    bool _confirmingGenerate = false;
    QString _saveError;
    bool _shown = true;
    QPointer<UpdateButtonModel> _updateButton;
};

} // namespace korvanta
