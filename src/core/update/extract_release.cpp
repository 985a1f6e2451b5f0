#include "update/extract_release.h"
#include "update/update_endpoint.h"

#include "update/file_system.h"
#include "update/update_exception.h"
#include "update/update_log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <zip.h>

#include <memory>
#include <optional>

namespace korvanta {

namespace {

/// The Unix mode a ZIP entry made on Unix carries in the high half of its
/// external attributes: the file type and permission bits, numbered as in
/// POSIX whatever platform reads the archive.
using UnixMode = quint32;
constexpr UnixMode unixTypeMask = 0170000;
constexpr UnixMode unixSymbolicLink = 0120000;
constexpr UnixMode anyExecuteBit = 0111;
/// What an unpacked file gets, whatever bits the archive asks for: only the
/// installing user may change the installation.
constexpr UnixMode programPermissions = 0755;
constexpr UnixMode dataPermissions = 0644;

/// Refuses the package: logs why, once, and fails with the catalogue's code
/// for a bad package. `entry` is the entry's name inside the package, when
/// the refusal concerns one.
[[noreturn]] void refuse(const char *reason, const QString &entry = {})
{
    if (entry.isNull())
        qCWarning(updateLog).nospace() << "Update package refused: " << reason;
    else
        qCWarning(updateLog).nospace() << "Update package refused: " << reason << ": " << entry;
    throw UpdateException(QStringLiteral("archive"));
}

struct ArchiveCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

struct EntryCloser
{
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};

/// The Unix mode stored with an entry, when the archive was made on Unix.
std::optional<UnixMode> unixMode(zip_t *archive, zip_uint64_t index, const QString &name)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        refuse("the entry's attributes cannot be read", name);
    if (opsys != ZIP_OPSYS_UNIX)
        return std::nullopt;
    return UnixMode(attributes >> 16);
}

/// Writes one entry's content, refusing data longer or shorter than the
/// size the archive declares for it.
void writeEntry(zip_t *archive, zip_uint64_t index, qint64 declaredSize, const QString &name, const QString &path,
                std::optional<UnixMode> mode, QByteArray &buffer, const FileSystem &fileSystem)
{
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        refuse("the entry cannot be opened", name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        refuse("the entry's file cannot be created", name);
    qint64 written = 0;
    for (;;) {
        // Ask for one byte past the declared end so a lying entry shows itself.
        const qint64 want = std::min<qint64>(buffer.size(), declaredSize - written + 1);
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(want));
        if (n < 0)
            refuse("the entry's data is damaged", name);
        if (n == 0)
            break;
        written += n;
        if (written > declaredSize)
            refuse("the entry holds more data than it declares", name);
        if (out.write(buffer.constData(), n) != n)
            refuse("the entry's file cannot be written", name);
    }
    if (written != declaredSize)
        refuse("the entry holds less data than it declares", name);
    out.close();
    if (out.error() != QFileDevice::NoError)
        refuse("the entry's file cannot be written", name);
    // Only "executable or not" is taken from the archive: a release packed
    // from a tree with group or world write bits must not install writable
    // programs, and set-id or sticky bits are never carried.
    const UnixMode permissions = mode && (*mode & anyExecuteBit) ? programPermissions : dataPermissions;
    try {
        fileSystem.setPermissions(path, permissions);
    } catch (const UpdateFileError &) {
        refuse("the entry's permissions cannot be set", name);
    }
}

/// The entry's name as written when it is UTF-8 (control characters stay
/// visible to the checks); otherwise libzip's reading of a legacy code page.
QString entryName(zip_t *archive, zip_uint64_t index, const char *converted)
{
    const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        refuse("an entry's name cannot be read");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder.decode(QByteArrayView(raw));
    return decoder.hasError() ? QString::fromUtf8(converted) : name;
}

} // namespace

namespace {

bool isWindows(const QString &platform)
{
    return (platform.isEmpty() ? UpdateEndpoint::builtInPlatform() : platform) == u"windows";
}

} // namespace

QStringList requiredReleasePrograms(const QString &platform)
{
    if (isWindows(platform))
        return {QStringLiteral("korvanta.exe"), QStringLiteral("KorvantaUpdater.exe"),
                QStringLiteral("korvanta-cli.exe")};
    return {QStringLiteral("korvanta"), QStringLiteral("KorvantaUpdater"), QStringLiteral("korvanta-cli")};
}

QStringList requiredReleaseFiles(const QString &platform)
{
    QStringList files = requiredReleasePrograms(platform)
                        + QStringList{QStringLiteral("data/app.so"), QStringLiteral("data/assets/manifest.txt")};
    if (isWindows(platform))
        files << QStringLiteral("Qt6Core.dll") << QStringLiteral("Qt6Quick.dll") << QStringLiteral("qt.conf");
    return files;
}

std::optional<QString> missingReleaseFile(const QString &directory, const FileSystem &fileSystem,
                                          const QString &platform)
{
    const QDir release(directory);
    for (const QString &required : requiredReleaseFiles(platform)) {
        if (!QFileInfo(release.filePath(required)).isFile())
            return QStringLiteral("a required file is missing: ") + required;
    }
    for (const QString &program : requiredReleasePrograms(platform)) {
        if (!fileSystem.isExecutableFile(release.filePath(program)))
            return QStringLiteral("a required program is not executable: ") + program;
    }
    return std::nullopt;
}

bool isSafePathComponent(const QString &component)
{
    static const QRegularExpression deviceName(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\.|$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (component.isEmpty() || component == u"." || component == u"..")
        return false;
    if (component.endsWith(u'.') || component.endsWith(u' '))
        return false;
    for (const QChar c : component) {
        if (c.unicode() <= 0x1F || QStringView(u":<>\"|?*").contains(c))
            return false;
    }
    return !deviceName.match(component).hasMatch();
}

void extractReleaseNow(const QString &archiveFile, const QString &targetDirectory, const FileSystem &fileSystem)
{
    int openError = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &openError));
    if (!archive)
        refuse("not a readable ZIP archive");
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0)
        refuse("the central directory cannot be read");
    if (entries > ExtractLimits::maxEntries)
        refuse("more than 10,000 entries");

    const QDir target(targetDirectory);
    QSet<QString> seen;
    qint64 total = 0;
    QByteArray buffer(ExtractLimits::writeBufferBytes, Qt::Uninitialized);

    for (zip_uint64_t index = 0; index < zip_uint64_t(entries); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE))
            refuse("an entry's header cannot be read");

        QString name = entryName(archive.get(), index, stat.name).replace(u'\\', u'/');
        if (name.startsWith(u'/'))
            refuse("an absolute name", name);
        const std::optional<UnixMode> mode = unixMode(archive.get(), index, name);
        if (mode && (*mode & unixTypeMask) == unixSymbolicLink)
            refuse("a symbolic link", name);

        const bool isDirectory = name.endsWith(u'/');
        if (isDirectory)
            name.chop(1);
        const QStringList components = name.split(u'/');
        for (const QString &component : components) {
            if (!isSafePathComponent(component))
                refuse("a name component that is not allowed on every platform", name);
        }
        const QString relative = components.join(u'/');
        const QString key = relative.toLower();
        if (seen.contains(key))
            refuse("a second entry of the same name (letter case ignored)", name);
        seen.insert(key);

        if (stat.size > zip_uint64_t(ExtractLimits::maxTotalBytes))
            refuse("an entry larger than 1 GiB", name);
        total += qint64(stat.size);
        if (total > ExtractLimits::maxTotalBytes)
            refuse("the entries add up to more than 1 GiB", name);

        const QString path = target.filePath(relative);
        if (isDirectory) {
            if (!QDir().mkpath(path))
                refuse("the folder cannot be created", name);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).path()))
            refuse("the entry's folder cannot be created", name);
        writeEntry(archive.get(), index, qint64(stat.size), name, path, mode, buffer, fileSystem);
    }

    if (const std::optional<QString> missing = missingReleaseFile(targetDirectory, fileSystem))
        refuse(qUtf8Printable(*missing));
}

QCoro::Task<void> extractWindowsRelease(const QString &archiveFile, const QString &targetDirectory,
                                        const FileSystem &fileSystem)
{
    // Exceptions do not cross the thread as themselves: the worker hands back
    // the failure code and it is raised again here.
    const FileSystem *files = &fileSystem;
    const auto work = [archiveFile, targetDirectory, files]() -> QString {
        try {
            extractReleaseNow(archiveFile, targetDirectory, *files);
            return {};
        } catch (const UpdateException &error) {
            return error.code();
        } catch (const std::exception &error) {
            qCWarning(updateLog) << "Update package refused:" << error.what();
            return QStringLiteral("archive");
        } catch (...) {
            qCWarning(updateLog) << "Update package refused: an unknown failure";
            return QStringLiteral("archive");
        }
    };
    // Named, not written inside the co_await: GCC 12 destroys a lambda
    // temporary in a co_await expression one time too many.
    QFuture<QString> running = QtConcurrent::run(work);
    const QString failure = co_await running;
    if (!failure.isEmpty())
        throw UpdateException(failure);
}

} // namespace korvanta
