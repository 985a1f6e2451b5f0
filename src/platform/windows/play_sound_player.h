#pragma once

#include "desktop/sound_player.h"

namespace korvanta {

/// Plays WAV files with PlaySoundW of winmm.dll (QSoundEffect plays nothing
/// on some Windows sound stacks, wine's among them). The flags are
/// SND_FILENAME | SND_NODEFAULT | SND_ASYNC: the call returns at once, a new
/// sound cuts off the one playing, and a missing or unplayable file is
/// silent instead of the system's default sound. winmm.dll is looked up on
/// the first sound; its absence throws for the caller to log.
class PlaySoundPlayer final : public SoundPlayer
{
public:
    /// The flags passed with every file (0x00020003).
    static constexpr unsigned long flags = 0x00020000 | 0x0002 | 0x0001;

    void play(const QString &path) override;
};

} // namespace korvanta
