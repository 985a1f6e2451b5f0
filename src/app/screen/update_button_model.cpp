/*
 * Carries one update installation from a press to its outcome and turns that state into translated
 * text. `install()` clears what the previous attempt left and starts the `_run` coroutine, which
 * passes stages back through `_report` and finishes with `_fail`, if needed, and
 * `_setInstalling(false)`. Texts are not stored: `label()` and `error()` build them on each read
 * from the language, stage, fraction and error code, so code that changes one of these must also
 * emit the signals of the texts built from it.
 */
#include "update_button_model.h"

#include "i18n/app_strings.h"
#include "update/update_exception.h"

#include <cmath>

namespace korvanta {

// An unknown language name falls back to English here, whereas `setLang` keeps the current
// language.
UpdateButtonModel::UpdateButtonModel(UpdateInfo info, QString lang, InstallFunction install, QObject *parent)
    : QObject(parent), _info(std::move(info)), _lang(enumFromName<AppLang>(lang).value_or(AppLang::en)),
      _install(std::move(install))
{}

QString UpdateButtonModel::stageName() const
{
    switch (_stage) {
    case UpdateStage::downloading: return QStringLiteral("downloading");
    case UpdateStage::verifying: return QStringLiteral("verifying");
    case UpdateStage::preparing: return QStringLiteral("preparing");
    case UpdateStage::restarting: return QStringLiteral("restarting");
    }
    return {};
}

qreal UpdateButtonModel::glyphProgress() const
{
    return _stage == UpdateStage::downloading ? progressValue() : -1;
}

QString UpdateButtonModel::label() const
{
    const AppStrings strings = AppStrings::of(_lang);
    if (_installing)
        return strings.updateStageLabel(_stage, _progress);
    if (!_errorCode)
        return strings.pick(QStringLiteral("Обновить и перезапустить"), QStringLiteral("Update and restart"),
                            QStringLiteral("Mettre à jour et redémarrer"));
    return strings.pick(QStringLiteral("Повторить"), QStringLiteral("Try again"), QStringLiteral("Réessayer"));
}

void UpdateButtonModel::setLang(const QString &lang)
{
    const std::optional<AppLang> value = enumFromName<AppLang>(lang);
    if (!value || *value == _lang)
        return;
    _lang = *value;
    emit langChanged();
    emit labelChanged();
    // The failure is kept as a code, so its text differs in the new language and has to be read
    // again.
    if (_errorCode)
        emit errorChanged();
}

QString UpdateButtonModel::error() const
{
    return _errorCode ? AppStrings::of(_lang).updateInstallError(*_errorCode) : QString();
}

void UpdateButtonModel::install()
{
    if (_installing)
        return;
    _setInstalling(true);
    if (_errorCode) {
        _errorCode.reset();
        emit errorChanged();
    }
    if (_progress) {
        _progress.reset();
        emit progressChanged();
    }
    // `_setInstalling` already announced the label, but while the old fraction was still set; this
    // second signal makes views read it without that fraction.
    emit labelChanged();
    // Started and left running: the button may be destroyed before the
    // installation ends, so the coroutine holds only a guarded pointer.
    _run(QPointer(this), _install, _info.package);
}

// Static and with parameters taken by value, so the guarded pointer, the install function and the
// package live in the coroutine's own frame and outlast the model's members.
QCoro::Task<void> UpdateButtonModel::_run(QPointer<UpdateButtonModel> self, InstallFunction install,
                                          ReleasePackage package)
{
    std::optional<QString> failure;
    try {
        UpdateProgress onProgress = [self](UpdateStage stage, std::optional<double> progress) {
            if (self)
                self->_report(stage, progress);
        };
        // Made before the await: GCC 12 may destroy temporaries of an await
        // expression twice.
        QCoro::Task<void> running = install(std::move(package), std::move(onProgress));
        co_await std::move(running);
    } catch (const UpdateException &error) {
        failure = error.code();
    } catch (...) {
        failure = QStringLiteral("install");
    }
    if (!self)
        co_return;
    // The failure is recorded first because `_fail` does not announce the label: the signal from
    // `_setInstalling(false)` must already find the error code, or the button would not switch to
    // "Try again".
    if (failure)
        self->_fail(*failure);
    self->_setInstalling(false);
}

void UpdateButtonModel::_setInstalling(bool installing)
{
    if (_installing == installing)
        return;
    _installing = installing;
    emit installingChanged();
    emit labelChanged();
}

void UpdateButtonModel::_report(UpdateStage stage, std::optional<double> progress)
{
    // NaN or infinity counts as no fraction, so `progressValue()` gives -1 for it.
    if (progress && !std::isfinite(*progress))
        progress.reset();
    _stage = stage;
    _progress = progress;
    emit progressChanged();
    emit labelChanged();
}

void UpdateButtonModel::_fail(const QString &code)
{
    _errorCode = code;
    emit errorChanged();
}

} // namespace korvanta
