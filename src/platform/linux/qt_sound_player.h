#pragma once

#include "desktop/sound_player.h"

#include <QHash>

#include <memory>

class QSoundEffect;

namespace korvanta {

/// Short WAV files through QSoundEffect, one loaded effect per file. Playing
/// stops the sound still playing first, also when the new file turns out to
/// be missing or unplayable; such a file stays silent.
class QtSoundPlayer final : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    void play(const QString &path) override;

private:
    QHash<QString, std::shared_ptr<QSoundEffect>> _effects;
    std::shared_ptr<QSoundEffect> _playing;
};

} // namespace korvanta
