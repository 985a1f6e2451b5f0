#pragma once

// Shared by the update tests: a release key pair made for the test, signed
// envelopes, and manifests that pass unless a test bends one field.
#include "release_builder.h"
#include "update/update_endpoint.h"

#include <QString>

namespace korvanta::testing {

struct ReleaseSigner
{
    release::KeyPair key = release::KeyPair::generate();
    QString baseUrl = QStringLiteral("https://updates.example.org");
    QString platform = QStringLiteral("linux");

    UpdateEndpoint endpoint() const { return UpdateEndpoint::make(baseUrl, key.publicKeyBase64(), platform); }

    /// A manifest for `version`/`build` of a package with this digest.
    release::ManifestFields manifest(const QString &version = QStringLiteral("1.4.4"), qint64 build = 2011,
                                     const QString &sha256 = QString(64, u'a'), qint64 size = 1024) const
    {
        release::ManifestFields fields;
        fields.platform = platform;
        fields.version = version;
        fields.build = build;
        fields.size = size;
        fields.sha256 = sha256;
        fields.url = endpoint().downloadUrl(sha256);
        return fields;
    }

    QByteArray sign(const QByteArray &payload) const { return release::signEnvelope(payload, key.secretKey); }
};

} // namespace korvanta::testing
