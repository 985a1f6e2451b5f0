#include "update/release_package.h"

#include "update/exact_json.h"
#include "update/update_exception.h"

#include <QRegularExpression>

#include <sodium.h>

namespace korvanta {

namespace {

[[noreturn]] void manifestDefect()
{
    throw UpdateException(QStringLiteral("manifest"));
}

const ExactJson &required(const ExactJson &object, QStringView key)
{
    const ExactJson *value = object.member(key);
    if (!value)
        manifestDefect();
    return *value;
}

QString requiredString(const ExactJson &object, QStringView key)
{
    const ExactJson &value = required(object, key);
    if (!value.isString())
        manifestDefect();
    return value.string();
}

qint64 requiredInteger(const ExactJson &object, QStringView key)
{
    const std::optional<qint64> value = required(object, key).integer();
    if (!value)
        manifestDefect();
    return *value;
}

QByteArray base64Member(const ExactJson &envelope, QStringView key)
{
    const auto decoded = QByteArray::fromBase64Encoding(requiredString(envelope, key).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        manifestDefect();
    return decoded.decoded;
}

/// Two spellings of one address compare equal; anything else differs.
QString normalisedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

bool isKnownPlatform(const QString &platform)
{
    static const QStringList known = {QStringLiteral("windows"), QStringLiteral("macos"), QStringLiteral("android"),
                                      QStringLiteral("linux")};
    return known.contains(platform);
}

ExactJson parseOrDefect(QByteArrayView bytes)
{
    try {
        return ExactJson::parse(bytes);
    } catch (const ExactJson::ParseError &) {
        manifestDefect();
    }
}

} // namespace

QCoro::Task<ReleasePackage> ReleasePackage::verify(const QString &text, const UpdateEndpoint &endpoint)
{
    co_return verifyEnvelope(text.toUtf8(), endpoint);
}

ReleasePackage ReleasePackage::verifyEnvelope(QByteArrayView envelopeBytes, const UpdateEndpoint &endpoint)
{
    if (envelopeBytes.size() > maxEnvelopeBytes)
        manifestDefect();
    const ExactJson envelope = parseOrDefect(envelopeBytes);
    if (!envelope.isObject())
        manifestDefect();
    const QByteArray payload = base64Member(envelope, u"payload");
    const QByteArray signature = base64Member(envelope, u"signature");

    if (sodium_init() < 0)
        manifestDefect();
    if (signature.size() != crypto_sign_BYTES || endpoint.publicKey.size() != crypto_sign_PUBLICKEYBYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(payload.constData()),
                                       static_cast<unsigned long long>(payload.size()),
                                       reinterpret_cast<const unsigned char *>(endpoint.publicKey.constData()))
               != 0)
        throw UpdateException(QStringLiteral("signature"));

    return checkManifest(payload, endpoint);
}

ReleasePackage ReleasePackage::checkManifest(QByteArrayView payload, const UpdateEndpoint &endpoint)
{
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    static const QRegularExpression digestPattern(QStringLiteral("^[a-f0-9]{64}$"));

    const ExactJson manifest = parseOrDefect(payload);
    if (!manifest.isObject())
        manifestDefect();

    ReleasePackage package;
    package.platform = requiredString(manifest, u"platform");
    package.version = requiredString(manifest, u"version");
    package.build = requiredInteger(manifest, u"build");
    package.size = requiredInteger(manifest, u"size");
    package.sha256 = requiredString(manifest, u"sha256");
    const QString urlText = requiredString(manifest, u"url");
    package.url = QUrl(urlText, QUrl::StrictMode);

    const std::optional<double> schema = required(manifest, u"schema").number();
    if (!schema || *schema != 1)
        manifestDefect();
    if (!isKnownPlatform(package.platform) || package.platform != endpoint.platform)
        manifestDefect();
    if (!versionPattern.match(package.version).hasMatch())
        manifestDefect();
    if (package.build <= 0)
        manifestDefect();
    if (package.size <= 0 || package.size > maxSize)
        manifestDefect();
    if (!digestPattern.match(package.sha256).hasMatch())
        manifestDefect();
    const QUrl expected(endpoint.downloadUrl(package.sha256), QUrl::StrictMode);
    if (!package.url.isValid() || package.url.isRelative() || !expected.isValid()
        || normalisedUrl(package.url) != normalisedUrl(expected))
        manifestDefect();

    if (const ExactJson *notes = manifest.member(u"notes"); notes && notes->isObject()) {
        for (const QString &lang : {QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("fr")}) {
            if (const ExactJson *text = notes->member(lang); text && text->isString())
                package.notes.insert(lang, text->string());
        }
    }
    return package;
}

} // namespace korvanta
