#include "update/extract_release.h"

#include "update/update_exception.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <zip.h>

#include <memory>

namespace korvanta {

namespace {

[[noreturn]] void refuse()
{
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
std::optional<mode_t> unixMode(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        refuse();
    if (opsys != ZIP_OPSYS_UNIX)
        return std::nullopt;
    return static_cast<mode_t>(attributes >> 16);
}

/// Writes one entry's content, refusing data longer or shorter than the
/// size the archive declares for it.
void writeEntry(zip_t *archive, zip_uint64_t index, qint64 declaredSize, const QString &path,
                std::optional<mode_t> mode, QByteArray &buffer)
{
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        refuse();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        refuse();
    qint64 written = 0;
    for (;;) {
        // Ask for one byte past the declared end so a lying entry shows itself.
        const qint64 want = std::min<qint64>(buffer.size(), declaredSize - written + 1);
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(want));
        if (n < 0)
            refuse();
        if (n == 0)
            break;
        written += n;
        if (written > declaredSize)
            refuse();
        if (out.write(buffer.constData(), n) != n)
            refuse();
    }
    if (written != declaredSize)
        refuse();
    // Keep the program files executable; never carry set-id or sticky bits.
    const mode_t permissions = mode ? ((*mode & 0777) | S_IRUSR | S_IWUSR) : 0644;
    if (::fchmod(out.handle(), permissions) != 0)
        refuse();
    out.close();
    if (out.error() != QFileDevice::NoError)
        refuse();
}

/// The entry's name as written when it is UTF-8 (control characters stay
/// visible to the checks); otherwise libzip's reading of a legacy code page.
QString entryName(zip_t *archive, zip_uint64_t index, const char *converted)
{
    const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        refuse();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder.decode(QByteArrayView(raw));
    return decoder.hasError() ? QString::fromUtf8(converted) : name;
}

} // namespace

QStringList requiredReleaseFiles()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("korvanta.exe"), QStringLiteral("KorvantaUpdater.exe"), QStringLiteral("korvanta-cli.exe"),
            QStringLiteral("data/app.so"), QStringLiteral("data/assets/manifest.json")};
#else
    return {QStringLiteral("korvanta"), QStringLiteral("KorvantaUpdater"), QStringLiteral("korvanta-cli"),
            QStringLiteral("data/app.so"), QStringLiteral("data/assets/manifest.json")};
#endif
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

void extractReleaseNow(const QString &archiveFile, const QString &targetDirectory)
{
    int openError = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &openError));
    if (!archive)
        refuse();
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0 || entries > ExtractLimits::maxEntries)
        refuse();

    const QDir target(targetDirectory);
    QSet<QString> seen;
    qint64 total = 0;
    QByteArray buffer(ExtractLimits::writeBufferBytes, Qt::Uninitialized);

    for (zip_uint64_t index = 0; index < zip_uint64_t(entries); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE))
            refuse();

        QString name = entryName(archive.get(), index, stat.name).replace(u'\\', u'/');
        if (name.startsWith(u'/'))
            refuse();
        const std::optional<mode_t> mode = unixMode(archive.get(), index);
        if (mode && S_ISLNK(*mode))
            refuse();

        const bool isDirectory = name.endsWith(u'/');
        if (isDirectory)
            name.chop(1);
        const QStringList components = name.split(u'/');
        for (const QString &component : components) {
            if (!isSafePathComponent(component))
                refuse();
        }
        const QString relative = components.join(u'/');
        const QString key = relative.toLower();
        if (seen.contains(key))
            refuse();
        seen.insert(key);

        if (stat.size > zip_uint64_t(ExtractLimits::maxTotalBytes))
            refuse();
        total += qint64(stat.size);
        if (total > ExtractLimits::maxTotalBytes)
            refuse();

        const QString path = target.filePath(relative);
        if (isDirectory) {
            if (!QDir().mkpath(path))
                refuse();
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).path()))
            refuse();
        writeEntry(archive.get(), index, qint64(stat.size), path, mode, buffer);
    }

    for (const QString &required : requiredReleaseFiles()) {
        if (!QFileInfo(target.filePath(required)).isFile())
            refuse();
    }
}

QCoro::Task<void> extractWindowsRelease(const QString &archiveFile, const QString &targetDirectory)
{
    // Exceptions do not cross the thread as themselves: the worker hands back
    // the failure code and it is raised again here.
    const auto work = [archiveFile, targetDirectory]() -> QString {
        try {
            extractReleaseNow(archiveFile, targetDirectory);
            return {};
        } catch (const UpdateException &error) {
            return error.code();
        } catch (...) {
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
