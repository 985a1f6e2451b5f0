/*
 * Does the work behind a release: it creates and reloads signing keys, checks and zips a release
 * folder, hashes the archive, writes the manifest as JSON and signs it. A key file keeps only the
 * seed, from which loading derives both halves of the pair again. Manifest bytes go into the
 * envelope unchanged, so the signature covers precisely what toJson returned. Functions that call
 * libsodium start it themselves, so callers need no setup. Failures found here are thrown as
 * std::runtime_error.
 */
#include "release_builder.h"

#include "update/extract_release.h"
#include "update/sha256_stream.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace korvanta::release {

namespace {

void ensureSodium()
{
    // sodium_init returns 0 the first time and 1 when already started, so repeated calls do no
    // harm; only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// Views the array's own memory as the unsigned bytes libsodium expects. The pointer holds only
// while the array lives and is not changed.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

/// The Unix mode ZIP stores for `info`: its type (folder or file) and the
/// permissions the installer writes, 0755 for folders and programs (a file
/// with any execute bit) and 0644 for every other file. The maintainer's
/// tree may carry group or world write bits; a release never does.
zip_uint32_t unixMode(const QFileInfo &info)
{
    if (info.isDir())
        return 0040755;
    // One execute bit is enough: a file with mode 0700 is stored as 0100755, one with 0664 as
    // 0100644. zipDirectory shifts the result left by 16, because ZIP keeps the Unix mode in the
    // upper half of the external attributes.
    constexpr QFile::Permissions executable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return info.permissions().testAnyFlags(executable) ? 0100755 : 0100644;
}

} // namespace

KeyPair KeyPair::generate()
{
    ensureSodium();
    // Both arrays get their full size first, since libsodium writes through raw pointers and
    // cannot grow them.
    KeyPair pair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'), QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

KeyPair KeyPair::load(const QString &path)
{
    ensureSodium();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the key file " + path.toStdString());
    // Trimming removes the newline that saveSecret adds. The abort option makes a stray character
    // an error, where the default would skip it and decode the rest.
    const auto seed = QByteArray::fromBase64Encoding(file.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // crypto_sign_seed_keypair takes no length and reads exactly 32 bytes, so a shorter seed must
    // be stopped here.
    if (!seed || seed.decoded.size() != crypto_sign_SEEDBYTES)
        throw std::runtime_error("the key file does not hold a key");
    KeyPair pair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'), QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                             reinterpret_cast<unsigned char *>(pair.secretKey.data()), bytes(seed.decoded));
    return pair;
}

void KeyPair::saveSecret(const QString &path) const
{
    // Gives a clear message in the usual case. NewOnly below still makes the open fail if the file
    // appears between this check and the creation.
    if (QFileInfo::exists(path))
        throw std::runtime_error("refusing to replace " + path.toStdString());
    QFile file(path);
    // Created with owner-only permissions, so the key is never readable by
    // others, not even for a moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot create " + path.toStdString());
    // libsodium's 64-byte secret key is the seed followed by the public key, so the first 32 bytes
    // are all that load needs.
    const QByteArray seed = secretKey.left(crypto_sign_SEEDBYTES);
    // QFile buffers writes, so an error such as a full disk may show only at the flush.
    if (file.write(seed.toBase64() + '\n') < 0 || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString KeyPair::publicKeyBase64() const
{
    return QString::fromLatin1(publicKey.toBase64());
}

QByteArray ManifestFields::toJson() const
{
    // Lets Qt do the JSON escaping by wrapping the value in a small object and cutting the wrapper
    // off. For linux the document is {"v":"linux"}; dropping the first 5 characters and the last
    // one leaves "linux" with its quotes.
    const auto quoted = [](const QString &value) {
        return QJsonDocument(QJsonObject{{QStringLiteral("v"), value}})
            .toJson(QJsonDocument::Compact)
            .mid(5)
            .chopped(1);
    };
    // Assembled by hand because QJsonObject sorts its keys and would not keep this order.
    QByteArray json = "{\"schema\":1,\"platform\":" + quoted(platform) + ",\"version\":" + quoted(version)
                      + ",\"build\":" + QByteArray::number(build) + ",\"size\":" + QByteArray::number(size)
                      + ",\"sha256\":" + quoted(sha256) + ",\"url\":" + quoted(url);
    if (!notes.isEmpty()) {
        json += ",\"notes\":{";
        bool first = true;
        // QMap iterates in key order, so notes come out as en, fr, ru whatever order they were
        // inserted in.
        for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
            json += (first ? "" : ",") + quoted(it.key()) + ':' + quoted(it.value());
            first = false;
        }
        json += '}';
    }
    return json + '}';
}

QByteArray signEnvelope(const QByteArray &payload, const QByteArray &secretKey)
{
    ensureSodium();
    // The signing call takes no key length either and would read past the end of a shorter key.
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw std::runtime_error("not an Ed25519 secret key");
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytes(payload),
                         static_cast<unsigned long long>(payload.size()), bytes(secretKey));
    // Base64 contains no character that JSON must escape, so plain joining is enough. It also lets
    // a reader recover the payload byte for byte.
    return "{\"payload\":\"" + payload.toBase64() + "\",\"signature\":\"" + signature.toBase64() + "\"}";
}

void zipDirectory(const QString &directory, const QString &archivePath)
{
    const QDir root(QDir(directory).absolutePath());
    if (!root.exists())
        throw std::runtime_error("no such folder " + directory.toStdString());
    QStringList entries;
    // Without the Hidden flag, files whose names start with a dot would be left out of the package
    // silently.
    QDirIterator it(root.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            throw std::runtime_error("symbolic links cannot be shipped: " + info.filePath().toStdString());
        entries.append(root.relativeFilePath(info.filePath()));
    }
    // The iterator promises no order. Sorting gives a stable one and puts a folder before its
    // contents, as "bin" is a prefix of "bin/app".
    std::sort(entries.begin(), entries.end());

    int error = 0;
    // ZIP_TRUNCATE discards the content of an archive already at this path, so no old entries
    // carry over.
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + archivePath.toStdString());
    // Frees the archive without writing it, then throws, so code after a call to fail does not
    // run.
    const auto fail = [archive](const std::string &what) {
        zip_discard(archive);
        throw std::runtime_error(what);
    };
    for (const QString &relative : entries) {
        const QFileInfo info(root.filePath(relative));
        if (!info.exists())
            fail("cannot read " + relative.toStdString());
        zip_int64_t index = -1;
        if (info.isDir()) {
            index = zip_dir_add(archive, relative.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // Only describes the file, from offset 0 to its end; libzip reads the content when the
            // archive is closed, so the files must stay in place until then.
            zip_source_t *source = zip_source_file(archive, QFile::encodeName(info.filePath()).constData(), 0, -1);
            if (!source)
                fail("cannot read " + relative.toStdString());
            index = zip_file_add(archive, relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            // A successful add hands the source to the archive. After a failed one it still
            // belongs to this code and must be freed here.
            if (index < 0)
                zip_source_free(source);
        }
        // Every entry carries a Unix mode: without one the installer unpacks a
        // file as not executable, and refuses the release.
        if (index < 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, unixMode(info) << 16)
                   != 0)
            fail("cannot add " + relative.toStdString());
    }
    // The archive is actually written here. When zip_close fails it leaves the archive open, so
    // fail can still discard it.
    if (zip_close(archive) != 0)
        fail("cannot write " + archivePath.toStdString());
}

void checkReleaseFolder(const QString &directory, const FileSystem &fileSystem, const QString &platform)
{
    // An empty result means nothing is missing; otherwise it carries the text that goes into the
    // message.
    if (const std::optional<QString> missing = missingReleaseFile(directory, fileSystem, platform))
        throw std::runtime_error("not a complete release: " + missing->toStdString()
                                 + " (every client would refuse this package)");
}

QString fileSha256(const QString &path)
{
    return Sha256Stream::fileHex(path);
}

} // namespace korvanta::release
