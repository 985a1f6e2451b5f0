#pragma once

#include "app/screen/update_button_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

class KorvantaAppState;

/// The home screen's offer of a new version: shown while the controller
/// offers an update that the user has not closed here, with the version
/// texts, the release notes and an install button of its own.
///
/// A different offer (another version or build) shows the banner again even
/// after the user closed it, and brings a fresh button; the same offer
/// arriving again keeps the button, so an installation running in it goes
/// on. Texts follow the interface language.
class UpdateBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application module")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    /// "New version available: v1.4.3".
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    /// "1.4.2 → 1.4.3".
    Q_PROPERTY(QString versionChange READ versionChange NOTIFY changed)
    /// The release notes without surrounding white space; empty for none.
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    /// The install button of the offer; null while nothing is offered.
    Q_PROPERTY(korvanta::UpdateButtonModel *button READ button NOTIFY buttonChanged)

public:
    /// Installs through `app`'s install operation.
    explicit UpdateBannerModel(KorvantaAppState *app, QObject *parent = nullptr);
    ~UpdateBannerModel() override;

    bool visible() const;
    QString heading() const;
    QString versionChange() const;
    QString notes() const;
    UpdateButtonModel *button() const { return _button; }

    /// The close cross: hides the banner and lets the controller withdraw
    /// the offer and remember it as dismissed.
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    void buttonChanged();

private:
    void _followOffer();
    void _followLanguage();

    QPointer<KorvantaAppState> _app;
    /// The update key of the offer the banner shows; empty for none.
    QString _offerKey;
    bool _dismissed = false;
    QPointer<UpdateButtonModel> _button;
};

} // namespace korvanta
