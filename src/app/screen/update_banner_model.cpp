/*
 * Mirrors the controller's current update offer for the view. The texts are read from the
 * controller on each call, while the button and the dismissed flag are kept here and reset only
 * when the offer's key changes. Controller signals drive both follow methods, which end by
 * emitting `changed` so that bindings read again.
 */
#include "update_banner_model.h"

#include "app/app_controller.h"
#include "i18n/app_strings.h"
#include "update/update_exception.h"

namespace korvanta {

UpdateBannerModel::UpdateBannerModel(KorvantaAppState *app, QObject *parent) : QObject(parent), _app(app)
{
    // Without a controller nothing is connected, so the follow methods, which use `_app`
    // unchecked, are not reached.
    if (!_app)
        return;
    connect(_app, &KorvantaAppState::availableUpdateChanged, this, &UpdateBannerModel::_followOffer);
    connect(_app, &KorvantaAppState::settingsChanged, this, &UpdateBannerModel::_followLanguage);
    // The signals report later changes only; an offer already present is picked up here.
    _followOffer();
}

UpdateBannerModel::~UpdateBannerModel() = default;

bool UpdateBannerModel::visible() const
{
    return _app && _app->hasAvailableUpdate() && !_dismissed;
}

QString UpdateBannerModel::heading() const
{
    if (!_app || !_app->availableUpdate())
        return {};
    return AppStrings::of(_app->settings().lang).updateAvailableVersion(_app->availableUpdate()->package.version);
}

QString UpdateBannerModel::versionChange() const
{
    if (!_app || !_app->availableUpdate())
        return {};
    const UpdateInfo &info = *_app->availableUpdate();
    return AppStrings::of(_app->settings().lang).updateVersionChange(info.installedVersion, info.package.version);
}

QString UpdateBannerModel::notes() const
{
    if (!_app || !_app->availableUpdate())
        return {};
    return _app->availableUpdate()->notes.value_or(QString()).trimmed();
}

void UpdateBannerModel::dismiss()
{
    // Set before the controller is called, so the banner is hidden whatever the controller does
    // with the offer.
    _dismissed = true;
    emit changed();
    if (_app)
        _app->dismissUpdate();
}

void UpdateBannerModel::_followOffer()
{
    const std::optional<UpdateInfo> &offer = _app->availableUpdate();
    // No offer gives an empty key, so an offer that is withdrawn and then returns counts as new:
    // it gets a fresh button and is visible again.
    const QString key = offer ? KorvantaAppState::_updateKey(*offer) : QString();
    if (key != _offerKey) {
        _offerKey = key;
        _dismissed = false;
        UpdateButtonModel *old = _button;
        _button = nullptr;
        if (offer) {
            // The button's callback holds the controller weakly; if it is gone, installing throws
            // an `UpdateException`.
            QPointer<KorvantaAppState> app = _app;
            _button = new UpdateButtonModel(
                *offer, _app->langName(),
                [app](ReleasePackage package, UpdateProgress onProgress) -> QCoro::Task<void> {
                    if (!app)
                        throw UpdateException(QStringLiteral("install"));
                    QCoro::Task<void> running = app->_installUpdate(std::move(package), std::move(onProgress));
                    co_await std::move(running);
                },
                this);
        }
        emit buttonChanged();
        // The view may still hold the old button until it rebinds.
        if (old)
            old->deleteLater();
    }
    emit changed();
}

void UpdateBannerModel::_followLanguage()
{
    if (_button)
        _button->setLang(_app->langName());
    emit changed();
}

} // namespace korvanta
