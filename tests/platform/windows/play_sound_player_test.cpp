// Sounds through PlaySoundW, captured where they come out: the suite's ALSA
// configuration (tests/windows/asoundrc.in) sends wine's default sound device
// into a file, so what the player hands to the sound device can be compared
// with the WAV file it was given.
#include "platform/windows/play_sound_player.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

const QString capturePath = QStringLiteral(KORVANTA_SOUND_CAPTURE);

/// The samples of a PCM WAV file: the content of its "data" chunk.
QByteArray wavSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data", 12);
    if (data < 0)
        return {};
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + data + 4);
    return bytes.mid(data + 8, size);
}

QByteArray captured()
{
    QFile file(capturePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Waits until the capture holds at least `size` bytes or `ms` have passed.
QByteArray waitForCapture(qsizetype size, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = captured();
    while (bytes.size() < size && timer.elapsed() < ms) {
        QThread::msleep(50);
        bytes = captured();
    }
    return bytes;
}

TEST(PlaySoundPlayer, TheFileReachesTheSoundDeviceAsItIs)
{
    const QString wav = QStringLiteral(KORVANTA_SOURCE_DIR "/assets/sounds/tap.wav");
    const QByteArray samples = wavSamples(wav);
    ASSERT_FALSE(samples.isEmpty());
    QFile::remove(capturePath);

    PlaySoundPlayer().play(wav);
    const QByteArray bytes = waitForCapture(samples.size(), 10'000);
    EXPECT_TRUE(bytes.contains(samples)) << "captured " << bytes.size() << " bytes for " << samples.size();
}

TEST(PlaySoundPlayer, AMissingFileIsSilentAndReturnsAtOnce)
{
    QFile::remove(capturePath);
    QElapsedTimer timer;
    timer.start();
    EXPECT_NO_THROW(PlaySoundPlayer().play(QStringLiteral("C:/nowhere/missing.wav")));
    EXPECT_LT(timer.elapsed(), 2'000);
    // No default sound in its place (SND_NODEFAULT).
    QThread::msleep(1'000);
    EXPECT_TRUE(captured().isEmpty()) << captured().size() << " bytes played";
}

} // namespace
} // namespace korvanta
