#pragma once

// Builds real ZIP archives for the unpacking tests with libzip, and patches
// their bytes where a test needs an archive that lies.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zip.h>

#include <stdexcept>

namespace korvanta::testing {

/// Unix file types as an archive stores them with an entry's mode, whatever
/// the system that reads it.
constexpr quint32 unixRegularFile = 0100000, unixDirectory = 0040000, unixSymlink = 0120000, unixTypeMask = 0170000;

struct ZipEntry
{
    QByteArray name;
    QByteArray content;
    /// Unix mode bits (type and permissions) stored with the entry.
    quint32 mode = unixRegularFile | 0644;
    /// False: the entry is stored as an archiver without Unix modes stores
    /// it (MS-DOS attributes only), as many Windows tools write archives.
    bool withUnixMode = true;

    static ZipEntry file(QByteArray name, QByteArray content = "x", quint32 permissions = 0644)
    {
        return {std::move(name), std::move(content), unixRegularFile | permissions};
    }
    static ZipEntry directory(QByteArray name) { return {std::move(name), {}, unixDirectory | 0755}; }
    static ZipEntry fileWithoutMode(QByteArray name, QByteArray content = "x")
    {
        return {std::move(name), std::move(content), unixRegularFile | 0644, false};
    }
    static ZipEntry symlink(QByteArray name, QByteArray target)
    {
        return {std::move(name), std::move(target), unixSymlink | 0777};
    }
};

/// The name of the release's program `name` ("korvanta", "KorvantaUpdater",
/// "korvanta-cli") on this build's platform.
inline QByteArray programFile(QByteArray name)
{
#ifdef Q_OS_WIN
    return name + ".exe";
#else
    return name;
#endif
}

/// The files of a complete release for this build's platform, each with a
/// small content; on Windows with Qt's libraries and qt.conf beside the
/// programs.
inline QList<ZipEntry> completeRelease()
{
    QList<ZipEntry> entries{ZipEntry::file(programFile("korvanta"), "host", 0755),
                            ZipEntry::file(programFile("KorvantaUpdater"), "updater", 0755),
                            ZipEntry::file(programFile("korvanta-cli"), "cli", 0755),
                            ZipEntry::file("data/app.so", "module"), ZipEntry::file("data/assets/manifest.txt", "{}")};
#ifdef Q_OS_WIN
    for (const char *file : {"Qt6Core.dll", "Qt6Quick.dll", "qt.conf"})
        entries.append(ZipEntry::file(file, "qt"));
#endif
    return entries;
}

/// The files of a complete release as an archiver without Unix modes writes
/// them: the same names and contents, no permission bits.
inline QList<ZipEntry> completeReleaseWithoutModes()
{
    QList<ZipEntry> entries = completeRelease();
    for (ZipEntry &entry : entries)
        entry.withUnixMode = false;
    return entries;
}

/// Writes `entries` in order (names exactly as given, so back-slashes and
/// odd names survive) and returns the archive's bytes.
inline QByteArray writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create the test archive");
    for (const ZipEntry &entry : entries) {
        zip_int64_t index = -1;
        const bool directory = (entry.mode & unixTypeMask) == unixDirectory;
        if (directory) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // Copied into the source so the archive does not depend on the list living on.
            void *copy = ::malloc(std::max<size_t>(1, entry.content.size()));
            ::memcpy(copy, entry.content.constData(), entry.content.size());
            zip_source_t *source = zip_source_buffer(archive, copy, entry.content.size(), 1);
            index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        }
        // Without a Unix mode: MS-DOS attributes, 0x10 a folder, 0x20 a file.
        const zip_uint8_t opsys = entry.withUnixMode ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS;
        const zip_uint32_t attributes = entry.withUnixMode ? zip_uint32_t(entry.mode) << 16 : (directory ? 0x10 : 0x20);
        if (index < 0 || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, opsys, attributes) != 0)
            throw std::runtime_error("cannot add a test entry: " + std::string(zip_strerror(archive)));
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the test archive");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

/// Rewrites the uncompressed size of the entry `name`, in both its local
/// header and the central directory, to `size`.
inline void patchDeclaredSize(const QString &path, const QByteArray &name, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the test archive");
    QByteArray bytes = file.readAll();
    const auto put32 = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    int patched = 0;
    for (qsizetype at = 0; (at = bytes.indexOf("PK", at)) >= 0; ++at) {
        if (bytes.mid(at, 4) == QByteArray("PK\x03\x04", 4) && bytes.mid(at + 30, name.size()) == name) {
            put32(at + 22, size);
            ++patched;
        } else if (bytes.mid(at, 4) == QByteArray("PK\x01\x02", 4) && bytes.mid(at + 46, name.size()) == name) {
            put32(at + 24, size);
            ++patched;
        }
    }
    if (patched != 2)
        throw std::runtime_error("the entry to patch was not found");
    file.seek(0);
    file.write(bytes);
}

} // namespace korvanta::testing
