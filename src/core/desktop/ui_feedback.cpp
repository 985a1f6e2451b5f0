/*
 * Plays the interface sounds from private copies of the asset files. A request passes the on/off
 * switch and the throttle, then the sound's copy is looked up or made, and its path goes to the
 * player. Copying runs at first use, inside the call, and its outcome, good or bad, is kept for
 * the life of the object. Failures end as log lines.
 */
#include "desktop/ui_feedback.h"

#include "desktop/private_directory.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <chrono>
#include <exception>

Q_LOGGING_CATEGORY(lcUiFeedback, "korvanta.feedback")

namespace korvanta {

QString name(UiSound sound)
{
    switch (sound) {
    case UiSound::tap: return QStringLiteral("tap");
    case UiSound::create: return QStringLiteral("create");
    case UiSound::complete: return QStringLiteral("complete");
    case UiSound::delete_: return QStringLiteral("delete");
    }
    return QStringLiteral("tap");
}

UiFeedback::UiFeedback(Options options, QObject *parent) : QObject(parent), _options(std::move(options))
{
    if (_options.extractDirectory.isEmpty()) {
        // Per user, never a fixed name in the shared temporary folder that
        // another user could create first.
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!base.isEmpty())
            _options.extractDirectory = QDir(base).filePath(QStringLiteral("korvanta/sfx"));
    }
    // A caller may supply its own clock; it must not run backwards, or the throttle would drop
    // requests until it catches up.
    if (!_options.nowMicros) {
        _options.nowMicros = [] {
            using namespace std::chrono;
            return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        };
    }
}

void UiFeedback::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    emit enabledChanged();
}

void UiFeedback::play(UiSound sound)
{
    if (!_enabled)
        return;
    const qint64 now = _options.nowMicros();
    // After a sound at 0, a request at 59,999 is dropped and one at 60,000 plays. A dropped
    // request leaves the stamp alone, so steady tapping still sounds at intervals instead of
    // staying silent.
    if (_lastPlayed && now - *_lastPlayed < throttleMicros)
        return;
    _lastPlayed = now;
    _play(sound);
}

void UiFeedback::_play(UiSound sound)
{
    try {
        auto it = _paths.find(sound);
        // An empty value is stored too, so a failed copy is logged once.
        if (it == _paths.end())
            it = _paths.insert(sound, _extract(sound));
        if (!*it || !_options.player)
            return;
        _options.player->play(**it);
    } catch (const std::exception &error) {
        qCWarning(lcUiFeedback).noquote() << QStringLiteral("UiFeedback: ") + QString::fromUtf8(error.what());
    }
}

std::optional<QString> UiFeedback::_extract(UiSound sound)
{
    const QString fileName = name(sound) + QStringLiteral(".wav");
    const auto fail = [](const QString &why) -> std::optional<QString> {
        qCWarning(lcUiFeedback).noquote() << QStringLiteral("UiFeedback extract failed: ") + why;
        return std::nullopt;
    };
    QFile asset(QDir(_options.assetDirectory).filePath(QStringLiteral("sounds/") + fileName));
    if (!asset.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read asset sounds/%1: %2").arg(fileName, asset.errorString()));
    const QByteArray bytes = asset.readAll();

    if (_options.extractDirectory.isEmpty())
        return fail(QStringLiteral("no cache or runtime folder for the sounds"));
    // Comes before the copy is looked at, so a file already lying in an unfit folder is not used
    // even when its bytes match.
    if (const std::optional<QString> unfit = ensurePrivateDirectory(_options.extractDirectory))
        return fail(*unfit);
    const QString target = QDir(_options.extractDirectory).filePath(fileName);
    // Same bytes, not merely the same length: a file that differs is written
    // again from the asset.
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
        return target;
    existing.close();

    // The bytes go to a temporary file that replaces the target on commit, so a write that fails
    // midway leaves no half-written sound under the final name.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    return target;
}

} // namespace korvanta
