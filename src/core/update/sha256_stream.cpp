/*
 * Computes SHA-256 with one OpenSSL context per object: the constructor starts the digest, add()
 * may run many times, finishHex() closes it so that nothing can be added afterwards, and fileHex()
 * drives that same sequence over a file.
 */
#include "update/sha256_stream.h"

#include "update/update_exception.h"

#include <QFile>

#include <openssl/evp.h>

#include <stdexcept>

namespace korvanta {

void Sha256Stream::ContextDeleter::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream() : _context(EVP_MD_CTX_new())
{
    // The context is already owned here, so a throw after a failed init still frees it.
    if (!_context || EVP_DigestInit_ex(_context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(QByteArrayView bytes)
{
    if (EVP_DigestUpdate(_context.get(), bytes.data(), static_cast<size_t>(bytes.size())) != 1)
        throw std::runtime_error("SHA-256 update failed");
}

QString Sha256Stream::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 final failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex());
}

QString Sha256Stream::fileHex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateFileError("cannot read " + path.toStdString());
    Sha256Stream digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // A short read is fine because only n bytes are hashed: 2.5 MiB may pass as 1, 1 and 0.5
        // MiB, then 0 ends the loop. An empty file yields the digest of no input.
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
