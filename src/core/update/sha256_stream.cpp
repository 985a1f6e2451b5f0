#include "update/sha256_stream.h"

#include "update/update_exception.h"

#include <QFile>

#include <stdexcept>

namespace korvanta {

Sha256Stream::Sha256Stream()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    crypto_hash_sha256_init(&_state);
}

void Sha256Stream::add(QByteArrayView bytes)
{
    crypto_hash_sha256_update(&_state, reinterpret_cast<const unsigned char *>(bytes.data()),
                              static_cast<unsigned long long>(bytes.size()));
}

QString Sha256Stream::finishHex()
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&_state, digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

QString Sha256Stream::fileHex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateFileError("cannot read " + path.toStdString());
    Sha256Stream digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw UpdateFileError("cannot read " + path.toStdString());
        if (n == 0)
            break;
        digest.add(QByteArrayView(buffer.constData(), n));
    }
    return digest.finishHex();
}

} // namespace korvanta
