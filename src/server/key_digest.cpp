#include "server/key_digest.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace korvanta::server {

QString KeyDigest::of(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool KeyDigest::isGenerated(const QString &key)
{
    static const QRegularExpression generated(QStringLiteral("^kvt_[A-Za-z0-9_-]{16}$"));
    return generated.match(key).hasMatch();
}

bool KeyDigest::isLinkable(const QString &key)
{
    static const QRegularExpression linkable(QStringLiteral("^[\\x21-\\x7e]{20,256}$"));
    return linkable.match(key).hasMatch();
}

} // namespace korvanta::server
