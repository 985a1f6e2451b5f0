#pragma once

#include <QByteArray>
#include <QString>

namespace korvanta {

/// Whom the update path trusts: the server that answers checks and hosts the
/// packages, the key releases are signed with, and this build's platform.
struct UpdateEndpoint
{
    /// Base URL without a trailing "/", e.g. "https://updates.example".
    QString baseUrl;
    /// The Ed25519 public key, 32 bytes.
    QByteArray publicKey;
    /// "linux" or "windows": the platform this build installs.
    QString platform;

    /// The values built into this program. They are build settings, never
    /// read from the environment or a file at run time: whoever could change
    /// them could install any program. builtIn() is the only function of its
    /// object file (generated from update_endpoint_built_in.cpp.in), so the
    /// end-to-end test can link the same programs with an object that trusts
    /// a loopback server and a key made for the test instead, while every
    /// program of the product takes the production one from the core.
    static UpdateEndpoint builtIn();

    /// An endpoint from a base URL and a Base64 key (44 characters); throws
    /// std::invalid_argument when the key is not a 32-byte Base64 value.
    static UpdateEndpoint make(const QString &baseUrl, const QString &publicKeyBase64,
                               const QString &platform = builtInPlatform());

    /// "linux" on this build ("windows" on a Windows build).
    static QString builtInPlatform();

    /// `GET` here asks for the current release of `platform`.
    QString checkUrl() const;
    /// The only address a package for `sha256` may come from.
    QString downloadUrl(const QString &sha256) const;
};

} // namespace korvanta
