// Interface sounds: extraction into a private folder, the throttle, and
// silence while switched off.
#include "desktop/ui_feedback.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>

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

TEST_F(UiFeedbackTest, ACopyThatDiffersIsRewrittenWhateverItsLength)
{
    writeFile(extracted("tap"), "old");
    writeFile(extracted("complete"), "RIFF-XXXXXXXX"); // same length as the asset, other bytes
    writeFile(extracted("create"), "RIFF-create");
    feedback.acted();
    nowMicros += 100'000;
    feedback.completed();
    nowMicros += 100'000;
    feedback.created();
    EXPECT_EQ(readFile(extracted("tap")), QByteArray("RIFF-tap"));
    EXPECT_EQ(readFile(extracted("complete")), QByteArray("RIFF-complete"));
    EXPECT_EQ(readFile(extracted("create")), QByteArray("RIFF-create"));
    EXPECT_EQ(player->played, (QStringList{extracted("tap"), extracted("complete"), extracted("create")}));
}

// Another local user may get to the sound folder first. Whatever they left
// there, the program neither plays it nor writes through it. The owner and
// mode cases are Unix's: on Windows the folder is in the user's own profile.
TEST_F(UiFeedbackTest, PlaysOnlyFromAFolderNoOtherUserCanReach)
{
    const QString elsewhere = temp.filePath("elsewhere");
    struct Case
    {
        const char *name;
        std::function<void(const QString &folder)> prepare;
        bool plays;
    };
    QList<Case> cases = {
        {"absent", [](const QString &) {}, true},
        {"a file", [](const QString &f) { writeFile(f, "not a folder"); }, false},
    };
#ifndef Q_OS_WIN
    constexpr uid_t nobody = 65534;
    const auto plantTap = [](const QString &folder) {
        QDir().mkpath(folder);
        writeFile(folder + "/tap.wav", "RIFF-XXX"); // the asset's length, someone else's bytes
    };
    cases += {
        {"private and ours",
         [&](const QString &f) {
             plantTap(f);
             QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         true},
        {"a symbolic link to a folder",
         [&](const QString &f) {
             QDir().mkpath(elsewhere);
             ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
             ASSERT_TRUE(QFile::link(elsewhere, f));
         },
         false},
        {"owned by another user",
         [&](const QString &f) {
             plantTap(f);
             ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0700), 0);
             ASSERT_EQ(::chown(QFile::encodeName(f).constData(), nobody, nobody), 0);
         },
         false},
        {"open to everyone",
         [&](const QString &f) {
             plantTap(f);
             ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0777), 0);
         },
         false},
        {"readable by the group",
         [&](const QString &f) {
             plantTap(f);
             ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0750), 0);
         },
         false},
    };
#endif
    for (const Case &c : cases) {
        const QString folder = temp.filePath(QStringLiteral("sfx"));
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir(elsewhere).removeRecursively();
        c.prepare(folder);

        auto recorder = std::make_shared<RecordingPlayer>();
        UiFeedback sounds{{.player = recorder, .assetDirectory = assets.path(), .extractDirectory = folder}};
        sounds.setEnabled(true);
        sounds.acted();

        if (c.plays) {
            EXPECT_EQ(recorder->played, QStringList{folder + "/tap.wav"}) << c.name;
            EXPECT_EQ(readFile(folder + "/tap.wav"), QByteArray("RIFF-tap")) << c.name;
#ifndef Q_OS_WIN
            struct stat info;
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << c.name;
            EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
#endif
        } else {
            EXPECT_TRUE(recorder->played.isEmpty())
                << c.name << ": played " << recorder->played.join(", ").toStdString();
            EXPECT_FALSE(QFile::exists(elsewhere + "/tap.wav")) << c.name << ": written through a link";
            const QByteArray left = readFile(folder + "/tap.wav");
            EXPECT_TRUE(left.isEmpty() || left == "RIFF-XXX") << c.name << ": the folder was written to";
        }
    }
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
