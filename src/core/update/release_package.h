#pragma once

#include "update/update_endpoint.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

namespace korvanta {

/// A release whose signed manifest passed every check.
struct ReleasePackage
{
    /// The largest package accepted (300 MiB).
    static constexpr qint64 maxSize = 314'572'800;
    /// The largest envelope accepted.
    static constexpr qint64 maxEnvelopeBytes = 16'384;

    QString platform;
    QString version;
    qint64 build = 0;
    QUrl url;
    QString sha256;
    qint64 size = 0;
    /// Notes by language; only "ru", "en" and "fr".
    QMap<QString, QString> notes;

    /// Checks a signed envelope (`payload` and `signature`, both Base64)
    /// against `endpoint`: the signature first, then every manifest field.
    /// Throws UpdateException "signature" or "manifest".
    static QCoro::Task<ReleasePackage> verify(const QString &text, const UpdateEndpoint &endpoint);

    /// The same check on raw envelope bytes, synchronously.
    static ReleasePackage verifyEnvelope(QByteArrayView envelope, const UpdateEndpoint &endpoint);

    /// The manifest checks alone, on payload bytes whose signature already
    /// holds. Throws UpdateException "manifest".
    static ReleasePackage checkManifest(QByteArrayView payload, const UpdateEndpoint &endpoint);

    bool operator==(const ReleasePackage &) const = default;
};

} // namespace korvanta
