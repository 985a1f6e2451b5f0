#pragma once

#include "update/file_system.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace korvanta::release {

/// An Ed25519 key pair: the 32-byte public key and the 64-byte secret key.
struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;

    static KeyPair generate();
    /// The pair whose secret key file `path` holds (Base64 of the 32-byte
    /// seed); throws std::runtime_error.
    static KeyPair load(const QString &path);
    /// Writes the seed to a new file readable only by its owner; refuses to
    /// replace an existing file.
    void saveSecret(const QString &path) const;
    QString publicKeyBase64() const;
};

/// What a manifest says about one release.
struct ManifestFields
{
    QString platform;
    QString version;
    qint64 build = 0;
    qint64 size = 0;
    QString sha256;
    QString url;
    QMap<QString, QString> notes;

    /// The manifest bytes, schema 1, keys in a fixed order.
    QByteArray toJson() const;
};

/// The envelope served to update checks: `payload` and `signature`, both
/// Base64, the signature over exactly the payload bytes.
QByteArray signEnvelope(const QByteArray &payload, const QByteArray &secretKey);

/// Zips every file and folder under `directory` into `archivePath`, in name
/// order. Every entry carries a Unix mode: its type, and 0755 for folders
/// and programs (files with any execute bit), 0644 for other files, whatever
/// group or world bits the folder has. Refuses symbolic links (the installer refuses
/// them too). Throws std::runtime_error.
void zipDirectory(const QString &directory, const QString &archivePath);

/// Refuses (std::runtime_error) a release folder for `platform` (this
/// build's own when empty) that its installer would refuse after unpacking:
/// a required file missing, or a required program that is not executable
/// (as `fileSystem` sees it).
void checkReleaseFolder(const QString &directory, const FileSystem &fileSystem, const QString &platform = {});

/// SHA-256 of a file, lower-case hexadecimal.
QString fileSha256(const QString &path);

} // namespace korvanta::release
