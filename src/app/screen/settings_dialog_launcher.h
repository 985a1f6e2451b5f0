#pragma once

#include "app/screen/settings_dialog_model.h"
#include "models/clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

class KorvantaAppState;
class UiFeedback;

/// Answers the controller's requests to open the settings dialog: each
/// opening gets a fresh SettingsDialogModel built from the controller's
/// values of that moment, and closing ends it. QML shows the dialog while
/// `model` is set.
///
/// A request while the dialog is already open opens no second one; a
/// request to check for updates then starts the check in the open dialog.
class SettingsDialogLauncher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application module")
    /// The open dialog's model; null while closed.
    Q_PROPERTY(korvanta::SettingsDialogModel *model READ model NOTIFY modelChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY modelChanged)

public:
    SettingsDialogLauncher(KorvantaAppState *app, UiFeedback *feedback, Clock clock = systemClock(),
                           QObject *parent = nullptr);
    ~SettingsDialogLauncher() override;

    SettingsDialogModel *model() const { return _model; }
    bool isOpen() const { return _model != nullptr; }

    /// Opens the dialog (as the controller's request does).
    Q_INVOKABLE void openDialog(bool checkUpdatesOnOpen = false);
    /// Closes the open dialog: a pending text save is stored at once.
    Q_INVOKABLE void closeDialog();

signals:
    void modelChanged();

private:
    QPointer<KorvantaAppState> _app;
    QPointer<UiFeedback> _feedback;
    Clock _clock;
    QPointer<SettingsDialogModel> _model;
};

} // namespace korvanta
