#pragma once

#include "models/enums.h"
#include "update/update_progress.h"
#include "update/update_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvanta {

/// The state behind the one control that installs an update: whether an
/// installation started here is running, the stage and fraction it last
/// reported, the text of the last failure, and the label the button shows.
///
/// A press runs `install()`. Every failure of the install operation ends as
/// `error` (the catalogue's text for an UpdateException's code, else its
/// general install failure), never as an exception. A successful install
/// ends the process, so the model only ever sees failures complete.
class UpdateButtonModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that offers an update")
    Q_PROPERTY(bool installing READ installing NOTIFY installingChanged)
    /// "downloading", "verifying", "preparing" or "restarting": the last
    /// stage reported (kept across attempts, "downloading" at first).
    Q_PROPERTY(QString stage READ stageName NOTIFY progressChanged)
    /// The last fraction reported, 0…1; −1 for none.
    Q_PROPERTY(qreal progress READ progressValue NOTIFY progressChanged)
    /// The fraction for the glyph's arc: only while downloading; −1 for none.
    Q_PROPERTY(qreal glyphProgress READ glyphProgress NOTIFY progressChanged)
    /// The text of the last failure; empty for none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    /// The stage while installing, else the call to install or to retry.
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    /// "ru", "en" or "fr"; every text follows a change at once.
    Q_PROPERTY(QString lang READ langName WRITE setLang NOTIFY langChanged)

public:
    /// Runs an installation of `package`, reporting stages to `onProgress`;
    /// completes only on failure.
    using InstallFunction = std::function<QCoro::Task<void>(ReleasePackage, UpdateProgress)>;

    UpdateButtonModel(UpdateInfo info, QString lang, InstallFunction install, QObject *parent = nullptr);

    const UpdateInfo &info() const { return _info; }
    bool installing() const { return _installing; }
    UpdateStage stage() const { return _stage; }
    QString stageName() const;
    std::optional<double> progress() const { return _progress; }
    qreal progressValue() const { return _progress.value_or(-1); }
    qreal glyphProgress() const;
    QString error() const;
    QString label() const;
    QString langName() const { return name(_lang); }
    /// An unknown code is ignored.
    void setLang(const QString &lang);

    /// What a press runs: nothing while installing; otherwise clears the
    /// last failure and fraction and starts the installation. Results that
    /// arrive after this model is gone are dropped.
    Q_INVOKABLE void install();

signals:
    void installingChanged();
    void progressChanged();
    void errorChanged();
    void labelChanged();
    void langChanged();

private:
    static QCoro::Task<void> _run(QPointer<UpdateButtonModel> self, InstallFunction install, ReleasePackage package);
    void _setInstalling(bool installing);
    void _report(UpdateStage stage, std::optional<double> progress);
    void _fail(const QString &code);

    UpdateInfo _info;
    AppLang _lang;
    InstallFunction _install;
    bool _installing = false;
    UpdateStage _stage = UpdateStage::downloading;
    std::optional<double> _progress;
    /// The code of the last failure; its text follows the language.
    std::optional<QString> _errorCode;
};

} // namespace korvanta
