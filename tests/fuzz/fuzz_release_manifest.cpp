// libFuzzer target: release envelopes and manifests from an untrusted server.
// Every input either yields a release that keeps the promises of a verified
// manifest or is refused with an UpdateException; anything else (another
// exception, a crash, a sanitizer report, a hang) is a finding.
//
// Each input is tried three ways: as an envelope, as a bare manifest, and as
// a manifest signed here with the endpoint's own key, which lets the fuzzer
// reach every manifest check through the envelope path.
//
// The key pair comes from a fixed seed so signed seed files stay valid. To
// write the signed seed envelopes into DIR:
//   KORVANTA_FUZZ_WRITE_SEEDS=DIR fuzz_release_manifest
#include "update/release_package.h"
#include "update/update_exception.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using korvanta::ReleasePackage;
using korvanta::UpdateEndpoint;
using korvanta::UpdateException;

struct Signer
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    UpdateEndpoint endpoint;

    Signer()
    {
        if (sodium_init() < 0)
            abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(0x4b);
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
        endpoint = UpdateEndpoint{QStringLiteral("https://updates.example"),
                                  QByteArray(reinterpret_cast<const char *>(publicKey.data()), publicKey.size()),
                                  QStringLiteral("linux")};
    }

    QByteArray envelope(QByteArrayView payload) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(payload.data()),
                             static_cast<unsigned long long>(payload.size()), secretKey.data());
        return "{\"payload\":\"" + payload.toByteArray().toBase64() + "\",\"signature\":\"" + signature.toBase64()
               + "\"}";
    }
};

const Signer &signer()
{
    static const Signer instance;
    return instance;
}

/// The outcome of one check: the release, or the refusal's code.
struct Outcome
{
    std::optional<ReleasePackage> package;
    QString code;

    bool operator==(const Outcome &) const = default;
};

template <typename Check> Outcome attempt(Check check)
{
    try {
        return {check(), {}};
    } catch (const UpdateException &refused) {
        if (refused.code() != u"manifest" && refused.code() != u"signature")
            abort(); // no other refusal belongs to this step
        return {std::nullopt, refused.code()};
    }
}

/// What an accepted release always holds.
void checkAccepted(const Outcome &outcome)
{
    if (!outcome.package)
        return;
    const ReleasePackage &p = *outcome.package;
    const UpdateEndpoint &endpoint = signer().endpoint;
    if (p.platform != endpoint.platform || p.build <= 0 || p.size <= 0 || p.size > ReleasePackage::maxSize
        || p.sha256.size() != 64 || p.url.adjusted(QUrl::NormalizePathSegments) != QUrl(endpoint.downloadUrl(p.sha256)))
        abort();
    for (auto it = p.notes.cbegin(); it != p.notes.cend(); ++it) {
        if (it.key() != u"ru" && it.key() != u"en" && it.key() != u"fr")
            abort();
    }
}

const char *const seedManifests[] = {
    R"({"schema":1,"platform":"linux","version":"1.4.0","build":140,"size":52428800,)"
    R"("sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
    R"("url":"https://updates.example/download/updates/linux/9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
    R"("notes":{"ru":"Исправления","en":"Fixes","fr":"Corrections","de":"ignored"}})",
    R"({"schema":1.0,"platform":"linux","version":"2.0.10","build":9007199254740993,"size":1,)"
    R"("sha256":"0000000000000000000000000000000000000000000000000000000000000000",)"
    R"("url":"https://updates.example/download/updates/linux/./0000000000000000000000000000000000000000000000000000000000000000"})",
    R"({"schema":1,"platform":"windows","version":"1.0.0","build":1,"size":314572800,)"
    R"("sha256":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",)"
    R"("url":"https://updates.example/download/updates/windows/ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",)"
    R"("notes":null})",
};

void writeSeeds(const QString &directory)
{
    QDir().mkpath(directory);
    int index = 0;
    for (const char *manifest : seedManifests) {
        QFile file(QDir(directory).filePath(QStringLiteral("signed%1.json").arg(++index)));
        if (!file.open(QIODevice::WriteOnly) || file.write(signer().envelope(manifest)) < 0)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const QByteArray directory = qgetenv("KORVANTA_FUZZ_WRITE_SEEDS"); !directory.isEmpty()) {
        writeSeeds(QString::fromLocal8Bit(directory));
        exit(0);
    }
    signer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateEndpoint &endpoint = signer().endpoint;

    checkAccepted(attempt([&] { return ReleasePackage::verifyEnvelope(bytes, endpoint); }));

    const Outcome bare = attempt([&] { return ReleasePackage::checkManifest(bytes, endpoint); });
    checkAccepted(bare);
    if (!bare.code.isEmpty() && bare.code != u"manifest")
        abort(); // the manifest check alone never speaks of signatures

    // Signed here, the envelope must read exactly as the bare manifest does
    // whenever it is small enough to be taken at all.
    const QByteArray envelope = signer().envelope(bytes);
    if (envelope.size() <= ReleasePackage::maxEnvelopeBytes) {
        const Outcome signedOutcome = attempt([&] { return ReleasePackage::verifyEnvelope(envelope, endpoint); });
        if (!(signedOutcome == bare))
            abort();
    }
    return 0;
}
