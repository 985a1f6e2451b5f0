#pragma once

#include <QByteArray>
#include <QString>

namespace korvanta::server {

/// How a sync key is kept and shown by the server: only its SHA-256 digest is
/// stored, and only the first characters of the digest appear in logs and
/// listings. The key itself never leaves the request that carried it.
class KeyDigest
{
public:
    /// The digest of a key (its UTF-8 bytes) as 64 lower-case hex characters.
    static QString of(const QString &key);

    /// The first 8 hex characters, enough to tell keys apart in a listing.
    static QString prefix(const QString &digest) { return digest.left(8); }

    /// A key the program generates: "kvt_" and 16 URL-safe Base64
    /// characters. Only such keys are linked on first use.
    static bool isGenerated(const QString &key);

    /// A key an administrator may link: 20 to 256 printable ASCII characters
    /// without spaces (the client needs at least 20; it sends the key in a
    /// header).
    static bool isLinkable(const QString &key);
};

} // namespace korvanta::server
