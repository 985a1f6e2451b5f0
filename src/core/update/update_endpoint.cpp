/*
 * Turns text settings into a checked endpoint and derives the check and download URLs from it by
 * plain joining, which is why make() settles the key and the slashes first.
 */
#include "update/update_endpoint.h"

#include "korvanta/build_config.h"

#include <stdexcept>

namespace korvanta {

// builtIn() is generated from update_endpoint_built_in.cpp.in.

UpdateEndpoint UpdateEndpoint::make(const QString &baseUrl, const QString &publicKeyBase64, const QString &platform)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        throw std::invalid_argument("the update public key must be 32 bytes in Base64");
    QString base = baseUrl.trimmed();
    // The URL methods add their own leading slash, so all trailing ones go: "host//" becomes
    // "host", and the check path stays /api/updates/linux.
    while (base.endsWith(u'/'))
        base.chop(1);
    return UpdateEndpoint{base, decoded.decoded, platform};
}

QString UpdateEndpoint::builtInPlatform()
{
    return QString::fromUtf8(build::updatePlatform);
}

QString UpdateEndpoint::checkUrl() const
{
    return baseUrl + QStringLiteral("/api/updates/") + platform;
}

QString UpdateEndpoint::downloadUrl(const QString &sha256) const
{
    return baseUrl + QStringLiteral("/download/updates/") + platform + u'/' + sha256;
}

} // namespace korvanta
