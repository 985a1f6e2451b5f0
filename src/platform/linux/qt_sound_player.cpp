#include "platform/linux/qt_sound_player.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace korvanta {

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(const QString &path)
{
    if (_playing) {
        _playing->stop();
        _playing.reset();
    }
    if (!QFileInfo(path).isFile())
        return;
    std::shared_ptr<QSoundEffect> &effect = _effects[path];
    // A file that failed to load may have been written since.
    if (!effect || effect->status() == QSoundEffect::Error) {
        effect = std::make_shared<QSoundEffect>();
        effect->setSource(QUrl::fromLocalFile(path));
    }
    // Until the file has loaded, play() only marks the effect to start once
    // it has; a file that cannot be decoded ends in the error state, silent.
    effect->play();
    _playing = effect;
}

} // namespace korvanta
