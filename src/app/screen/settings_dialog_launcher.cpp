#include "app/screen/settings_dialog_launcher.h"

#include "app/app_controller.h"

namespace korvanta {

SettingsDialogLauncher::SettingsDialogLauncher(KorvantaAppState *app, UiFeedback *feedback, Clock clock,
                                               QObject *parent)
    : QObject(parent), _app(app), _feedback(feedback), _clock(std::move(clock))
{
    if (app)
        connect(app, &KorvantaAppState::openSettingsRequested, this, &SettingsDialogLauncher::openDialog);
}

SettingsDialogLauncher::~SettingsDialogLauncher()
{
    if (_model)
        _model->close();
    delete _model.data();
}

void SettingsDialogLauncher::openDialog(bool checkUpdatesOnOpen)
{
    if (!_app)
        return;
    if (_model) {
        // The dialog is modal and already up: the tray's update check lands
        // in it instead of stacking a second dialog over it.
        if (checkUpdatesOnOpen)
            _model->triggerCheckForUpdates();
        return;
    }
    auto *model = new SettingsDialogModel(
        SettingsDialogParameters::fromController(_app, _feedback, checkUpdatesOnOpen, _clock), this);
    connect(model, &SettingsDialogModel::closed, this, [this, model] {
        if (_model != model)
            return;
        _model = nullptr;
        emit modelChanged();
        // QML may still be reading it while the dialog fades out.
        model->deleteLater();
    });
    _model = model;
    emit modelChanged();
}

void SettingsDialogLauncher::closeDialog()
{
    if (_model)
        _model->close();
}

} // namespace korvanta
