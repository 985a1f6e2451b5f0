#include "update/download_release.h"

#include "update/reply_reader.h"
#include "update/sha256_stream.h"
#include "update/update_exception.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

namespace korvanta {

namespace {

/// `package.part` while it is written; removed unless it was handed over.
class PartFile
{
public:
    explicit PartFile(const QString &path) : _file(path) {}
    ~PartFile()
    {
        if (!_keep) {
            _file.close();
            QFile::remove(_file.fileName());
        }
    }

    void open()
    {
        // Unbuffered: every piece goes straight to the operating system, so
        // no second copy of the body builds up in this process.
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw UpdateFileError("cannot create " + _file.fileName().toStdString());
    }

    void write(QByteArrayView piece)
    {
        if (_file.write(piece.data(), piece.size()) != piece.size() || !_file.flush())
            throw UpdateFileError("cannot write " + _file.fileName().toStdString());
    }

    /// Closes the file. Every piece is already with the operating system;
    /// there is no wait for the disk itself: the package is unpacked by this
    /// same process right away (the archive's checksums catch any damage), and
    /// a sync per piece would make a large download crawl on a slow disk.
    void close()
    {
        _file.close();
        if (_file.error() != QFileDevice::NoError)
            throw UpdateFileError("cannot close " + _file.fileName().toStdString());
    }

    void renameTo(const QString &target)
    {
        if (QFile::exists(target) && !QFile::remove(target))
            throw UpdateFileError("cannot replace " + target.toStdString());
        if (!_file.rename(target))
            throw UpdateFileError("cannot rename to " + target.toStdString());
        _keep = true;
    }

private:
    QFile _file;
    bool _keep = false;
};

QCoro::Task<QString> fetch(const ReleasePackage &package, const QString &directory, const UpdateProgress &onProgress,
                           const DownloadLimits &limits)
{
    const QDir target(directory);
    if (!target.exists())
        throw UpdateFileError("missing directory " + directory.toStdString());

    QNetworkAccessManager http;
    QNetworkRequest request(package.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyReader::Owner reply(http.get(request));
    ReplyReader reader(reply.get(), limits.pieceSize);

    co_await reader.waitForStart(limits.stallTimeout);
    const QVariant declared = reply.get()->header(QNetworkRequest::ContentLengthHeader);
    if (reader.status() != 200 || (declared.isValid() && declared.toLongLong() != package.size))
        throw UpdateException(QStringLiteral("download"));

    PartFile part(target.filePath(QStringLiteral("package.part")));
    part.open();
    Sha256Stream digest;
    qint64 count = 0;
    if (onProgress)
        onProgress(UpdateStage::downloading, 0.0);

    while (std::optional<QByteArray> piece = co_await reader.next(limits.stallTimeout)) {
        count += piece->size();
        if (count > package.size)
            throw UpdateException(QStringLiteral("integrity"));
        digest.add(*piece);
        part.write(*piece);
        if (onProgress)
            onProgress(UpdateStage::downloading, double(count) / double(package.size));
    }

    part.close();
    const QString sha256 = digest.finishHex();
    if (onProgress)
        onProgress(UpdateStage::verifying, std::nullopt);
    if (count != package.size || sha256 != package.sha256)
        throw UpdateException(QStringLiteral("integrity"));

    const QString finalPath = target.filePath(QStringLiteral("update.zip"));
    part.renameTo(finalPath);
    co_return finalPath;
}

} // namespace

QCoro::Task<QString> downloadRelease(const ReleasePackage &package, const QString &directory, UpdateProgress onProgress,
                                     DownloadLimits limits)
{
    try {
        co_return co_await fetch(package, directory, onProgress, limits);
    } catch (const UpdateException &) {
        throw;
    } catch (const UpdateFileError &) {
        throw UpdateException(QStringLiteral("permission"));
    } catch (const std::exception &) {
        throw UpdateException(QStringLiteral("download"));
    }
}

} // namespace korvanta
