// The asset folder the build puts beside the host program: what the manifest
// promises is there, and the files are what the program's players and
// loaders accept.
#include "desktop/asset_directory.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace korvanta {
namespace {

class AssetFolder : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setAssetDirectoryForTesting(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")
                                    + QStringLiteral("/src/host/data/assets"));
    }
    static void TearDownTestSuite() { setAssetDirectoryForTesting({}); }

    static QByteArray readAsset(const QString &relative)
    {
        QFile file(assetPath(relative));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot open " << qPrintable(file.fileName());
            return {};
        }
        return file.readAll();
    }
};

TEST_F(AssetFolder, ManifestMatchesEveryListedFileAndListsWhatTheProgramLoads)
{
    const QByteArray manifest = readAsset(QStringLiteral("manifest.txt"));
    ASSERT_FALSE(manifest.isEmpty());
    ASSERT_TRUE(manifest.endsWith('\n'));

    QStringList listed;
    for (const QByteArray &line : manifest.chopped(1).split('\n')) {
        SCOPED_TRACE(line.toStdString());
        const QList<QByteArray> fields = line.split('\t');
        ASSERT_EQ(fields.size(), 3);
        const QString relative = QString::fromUtf8(fields[0]);
        listed << relative;

        const QByteArray bytes = readAsset(relative);
        bool sizeIsNumber = false;
        EXPECT_EQ(bytes.size(), fields[1].toLongLong(&sizeIsNumber));
        EXPECT_TRUE(sizeIsNumber);
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), fields[2]);
    }
    for (const char *required :
         {"logo-512.png", "logo-128.png", "bot-avatar.png", "sounds/tap.wav", "sounds/create.wav",
          "sounds/complete.wav", "sounds/delete.wav", "fonts/MaterialIcons-Regular.ttf"}) {
        EXPECT_TRUE(listed.contains(QLatin1String(required))) << required;
    }
}

TEST_F(AssetFolder, PicturesAreRenderedAtTheirSizes)
{
    const struct
    {
        const char *relative;
        QSize size;
    } pictures[] = {{"logo-512.png", {512, 512}}, {"logo-128.png", {128, 128}}, {"bot-avatar.png", {256, 256}}};
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.relative);
        QImageReader reader(assetPath(QLatin1String(picture.relative)));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << qPrintable(reader.errorString());
        EXPECT_EQ(image.size(), picture.size);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

struct Pcm
{
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QByteArray data;
};

// Walks the RIFF chunks, so a file with extra chunks before its samples still
// reads; nothing when the file is not a WAV of the usual shape.
std::optional<Pcm> readWav(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    Pcm pcm;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        if (length > quint32(file.size() - body))
            return std::nullopt;
        if (id == "fmt " && length >= 16) {
            pcm.format = qFromLittleEndian<quint16>(file.constData() + body);
            pcm.channels = qFromLittleEndian<quint16>(file.constData() + body + 2);
            pcm.rate = qFromLittleEndian<quint32>(file.constData() + body + 4);
            pcm.bits = qFromLittleEndian<quint16>(file.constData() + body + 14);
            haveFormat = true;
        } else if (id == "data") {
            pcm.data = file.mid(body, length);
            return haveFormat ? std::optional(pcm) : std::nullopt;
        }
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

class InterfaceSound : public AssetFolder, public ::testing::WithParamInterface<const char *>
{};

TEST_P(InterfaceSound, IsShortQuietMonoPcmThatStartsAndEndsInSilence)
{
    const std::optional<Pcm> pcm = readWav(readAsset(QStringLiteral("sounds/%1.wav").arg(QLatin1String(GetParam()))));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format, 1); // integer PCM
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->rate, 44100u);
    ASSERT_EQ(pcm->bits, 16);

    const qsizetype samples = pcm->data.size() / 2;
    ASSERT_GT(samples, 0);
    EXPECT_LT(samples, 44100 * 3 / 10); // under 300 ms

    const auto level = [&](qsizetype i) {
        return std::abs(int(qFromLittleEndian<qint16>(pcm->data.constData() + 2 * i)));
    };
    int peak = 0;
    for (qsizetype i = 0; i < samples; ++i)
        peak = std::max(peak, level(i));
    EXPECT_GT(peak, 32767 / 20); // audible
    EXPECT_LT(peak, 32767 / 2);  // well below full scale

    // A sound that starts or stops away from zero clicks.
    EXPECT_LE(level(0), 327);
    EXPECT_LE(level(samples - 1), 327);
}

INSTANTIATE_TEST_SUITE_P(FourSounds, InterfaceSound, ::testing::Values("tap", "create", "complete", "delete"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
} // namespace korvanta
