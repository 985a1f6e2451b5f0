#include "platform/windows/play_sound_player.h"
#include "platform/windows/win32_error.h"

#include "desktop/platform_error.h"

#include <QDir>

#include <windows.h>

#include <mmsystem.h>

namespace korvanta {

static_assert(PlaySoundPlayer::flags == (SND_FILENAME | SND_NODEFAULT | SND_ASYNC));

namespace {

using PlaySoundFunction = BOOL(WINAPI *)(LPCWSTR, HMODULE, DWORD);

PlaySoundFunction playSoundFunction()
{
    // Looked up once: a program that never plays a sound never loads winmm.
    static const PlaySoundFunction function = [] {
        const HMODULE winmm = LoadLibraryW(L"winmm.dll");
        return winmm
                   ? reinterpret_cast<PlaySoundFunction>(reinterpret_cast<void *>(GetProcAddress(winmm, "PlaySoundW")))
                   : nullptr;
    }();
    return function;
}

} // namespace

void PlaySoundPlayer::play(const QString &path)
{
    const PlaySoundFunction playSound = playSoundFunction();
    if (!playSound)
        throw PlatformError(QStringLiteral("sound"), QStringLiteral("PlaySoundW of winmm.dll cannot be found"));
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    // The answer is FALSE without a sound device, and for a file that does not
    // play; neither is the user's concern.
    playSound(file.c_str(), nullptr, flags);
}

} // namespace korvanta
