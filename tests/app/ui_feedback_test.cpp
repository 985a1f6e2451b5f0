// Interface sounds: extraction into the temporary directory, the throttle,
// and silence while switched off.
#include "desktop/ui_feedback.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

class RecordingPlayer final : public SoundPlayer
{
public:
    void play(const QString &path) override { played.append(path); }
    QStringList played;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UiFeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *sound : {"tap", "create", "complete", "delete"})
            writeFile(assets.filePath(QStringLiteral("sounds/%1.wav").arg(sound)), QByteArray("RIFF-") + sound);
        feedback.setEnabled(true);
    }
    QString extracted(const QString &name) const { return QDir(temp.path()).filePath(name + ".wav"); }

    QTemporaryDir assets, temp;
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    qint64 nowMicros = 1'000'000;
    UiFeedback feedback{
        {.player = player, .assetDirectory = assets.path(), .extractDirectory = temp.path(), .nowMicros = [this] {
             return nowMicros;
         }}};
};

} // namespace

TEST_F(UiFeedbackTest, EachActionPlaysItsOwnExtractedSound)
{
    feedback.created();
    nowMicros += 100'000;
    feedback.deleted();
    EXPECT_EQ(player->played, (QStringList{extracted("create"), extracted("delete")}));
    EXPECT_EQ(readFile(extracted("delete")), QByteArray("RIFF-delete"));
}

TEST_F(UiFeedbackTest, OfABurstOnlyTheFirstSounds)
{
    struct Case
    {
        qint64 gapMicros;
        int played;
    };
    for (const Case c : {Case{30'000, 1}, Case{59'999, 1}, Case{60'000, 2}, Case{61'000, 2}}) {
        player->played.clear();
        nowMicros += 1'000'000;
        feedback.acted();
        nowMicros += c.gapMicros;
        feedback.acted();
        EXPECT_EQ(player->played.size(), c.played) << c.gapMicros << " µs apart";
    }
}

TEST_F(UiFeedbackTest, StaleCopyOfAnotherLengthIsRewrittenOneOfTheSameLengthKept)
{
    writeFile(extracted("tap"), "old");
    writeFile(extracted("complete"), "RIFF-XXXXXXXX"); // same length as the asset, other bytes
    feedback.acted();
    nowMicros += 100'000;
    feedback.completed();
    EXPECT_EQ(readFile(extracted("tap")), QByteArray("RIFF-tap"));
    EXPECT_EQ(readFile(extracted("complete")), QByteArray("RIFF-XXXXXXXX"));
}

TEST_F(UiFeedbackTest, SwitchedOffNothingIsExtractedOrPlayed)
{
    feedback.setEnabled(false);
    feedback.created();
    EXPECT_TRUE(player->played.isEmpty());
    EXPECT_FALSE(QFile::exists(extracted("create")));
}

TEST_F(UiFeedbackTest, AMissingAssetStaysSilentWithoutRetrying)
{
    QFile::remove(assets.filePath("sounds/tap.wav"));
    feedback.acted();
    writeFile(assets.filePath("sounds/tap.wav"), "RIFF-tap");
    nowMicros += 100'000;
    feedback.acted();
    EXPECT_TRUE(player->played.isEmpty());
}
