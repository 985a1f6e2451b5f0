#pragma once

#include "desktop/sound_player.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

/// The interface sounds. Each value's name is its asset's name
/// ("sounds/<name>.wav"); `delete_` is named "delete".
enum class UiSound { tap, create, complete, delete_ };

QString name(UiSound sound);

/// Short sound effects for what the user does on screen: creating,
/// completing, deleting and other confirmed actions. Independent of the
/// notification sound. Sounds never block and never report a failure to
/// the user: each sound is copied once from the assets into a folder only
/// this user can reach and played from there, and failures are logged. A
/// folder that is not private (a symbolic link, another user's, open to
/// others) is never used: the sounds stay silent rather than play what
/// someone else put there.
class UiFeedback : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    /// Requests closer together than this are dropped: of a burst only the
    /// first sounds.
    static constexpr qint64 throttleMicros = 60'000;

    struct Options
    {
        std::shared_ptr<SoundPlayer> player;
        /// The application's asset directory (holding "sounds/").
        QString assetDirectory;
        /// Where the sounds are copied to; default "korvanta/sfx" in the
        /// user's cache folder (the runtime folder when there is none).
        QString extractDirectory;
        /// A monotonic clock in microseconds; default the steady clock.
        std::function<qint64()> nowMicros;
    };

    explicit UiFeedback(Options options, QObject *parent = nullptr);

    bool enabled() const { return _enabled; }
    /// Mirrors the interface-sounds setting; off by default until set.
    void setEnabled(bool enabled);

    Q_INVOKABLE void created() { play(UiSound::create); }
    Q_INVOKABLE void acted() { play(UiSound::tap); }
    Q_INVOKABLE void deleted() { play(UiSound::delete_); }
    Q_INVOKABLE void completed() { play(UiSound::complete); }
    /// Plays `sound` unless sounds are off or another sound started less
    /// than 60 ms ago; returns at once.
    void play(UiSound sound);

signals:
    void enabledChanged();

private:
    void _play(UiSound sound);
    /// The extracted file of `sound`, extracted on first use; nothing when
    /// extraction failed (not retried in this process).
    std::optional<QString> _extract(UiSound sound);

    Options _options;
    bool _enabled = false;
    std::optional<qint64> _lastPlayed;
    QHash<UiSound, std::optional<QString>> _paths;
};

} // namespace korvanta
