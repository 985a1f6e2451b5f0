// The sound player with a real WAV file; the machine may have no sound
// device, which must not matter.
#include "platform/linux/qt_sound_player.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

/// A mono 16-bit PCM WAV of silence, 0.1 s at 22 050 Hz.
void writeWav(const QString &path)
{
    const quint32 sampleRate = 22050;
    const quint32 dataBytes = sampleRate / 10 * 2;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << sampleRate << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    out.writeRawData(QByteArray(int(dataBytes), '\0').constData(), int(dataBytes));
}

TEST(QtSoundPlayer, PlaysCutsOffAndStaysSilentForBadFiles)
{
    QTemporaryDir dir;
    const QString tap = dir.filePath(QStringLiteral("tap.wav"));
    const QString complete = dir.filePath(QStringLiteral("complete.wav"));
    writeWav(tap);
    writeWav(complete);
    const QString garbage = dir.filePath(QStringLiteral("delete.wav"));
    QFile broken(garbage);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF but not really");
    broken.close();

    QtSoundPlayer player;
    player.play(tap);
    player.play(complete);
    player.play(tap);
    player.play(dir.filePath(QStringLiteral("missing.wav")));
    player.play(garbage);
    player.play(complete);
    QTest::qWait(300); // let loading and playback run their course
}

} // namespace
