#pragma once

#include <QString>

namespace korvanta {

/// Plays short WAV files without blocking.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    /// Starts playing the file at `path`, cutting off the sound still
    /// playing. A missing or unplayable file is silent; failures to reach
    /// the sound device throw for the caller to log.
    virtual void play(const QString &path) = 0;
};

} // namespace korvanta
