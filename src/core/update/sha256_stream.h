#pragma once

#include <QByteArrayView>
#include <QString>

#include <sodium.h>

namespace korvanta {

/// An incremental SHA-256 digest.
class Sha256Stream
{
public:
    Sha256Stream();
    void add(QByteArrayView bytes);
    /// The digest as 64 lower-case hexadecimal digits; ends the stream.
    QString finishHex();

    /// The digest of a whole file read in pieces; throws UpdateFileError
    /// when the file cannot be read.
    static QString fileHex(const QString &path);

private:
    crypto_hash_sha256_state _state;
};

} // namespace korvanta
