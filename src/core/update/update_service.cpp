/*
 * Asks the update server for its current release and reports whether it is newer than the
 * installed one. checkForUpdates() reads the installed version, then _fetchRelease() reads a
 * size-limited answer and has it verified before its contents are used. Failures travel as
 * exceptions up to checkForUpdates(), which turns them into an error result.
 */
#include "update/update_service.h"

#include "update/reply_reader.h"
#include "update/update_exception.h"

#include <QNetworkReply>
#include <QStringDecoder>

namespace korvanta {

std::optional<QString> notesFor(const ReleasePackage &package, AppLang lang)
{
    const QString own = pickByLang(lang, QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("fr"));
    // With notes in en and ru only, a French user gets en. contains() decides, so an empty note
    // still counts as found.
    for (const QString &code : {own, QStringLiteral("en"), QStringLiteral("ru")}) {
        if (package.notes.contains(code))
            return package.notes.value(code);
    }
    return std::nullopt;
}

UpdateService::UpdateService(UpdateEndpoint endpoint, VersionSource versionSource, UpdateCheckLimits limits)
    : _endpoint(std::move(endpoint)), _versionSource(std::move(versionSource)), _limits(limits),
      _http(std::make_unique<QNetworkAccessManager>())
{}

UpdateService::~UpdateService() = default;

QCoro::Task<AppVersion> UpdateService::installedVersion() const
{
    co_return co_await readInstalledVersion(_versionSource);
}

void UpdateService::dispose()
{
    // A later _fetchRelease() sees the null pointer and throws, so a check after dispose() ends as
    // an error result.
    _http.reset();
}

QCoro::Task<ReleasePackage> UpdateService::_fetchRelease()
{
    if (!_http)
        throw TransferError("the update service is closed");
    QNetworkRequest request{QUrl(_endpoint.checkUrl())};
    // A redirect is not followed, so it fails the test for 200 below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyReader::Owner reply(_http->get(request));

    ReplyReader reader(reply.get(), _limits.maxBodyBytes + 1);
    co_await reader.waitForStart(_limits.firstByteTimeout);
    if (reader.status() != 200)
        throw TransferError("the update server did not answer 200");

    QByteArray body;
    while (std::optional<QByteArray> piece = co_await reader.next(_limits.pieceTimeout)) {
        body += *piece;
        if (body.size() > _limits.maxBodyBytes)
            throw TransferError("the update answer is too long");
    }

    // Stateless makes a character cut off at the end an error instead of waiting for more input.
    // The text must be decoded before hasError() is asked.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw UpdateException(QStringLiteral("manifest"));
    co_return co_await ReleasePackage::verify(text, _endpoint);
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdates(AppLang lang)
{
    try {
        const AppVersion installed = co_await installedVersion();
        ReleasePackage package = co_await _fetchRelease();
        std::optional<QString> notes = notesFor(package, lang);
        // This and the notes are taken from package before it is moved below.
        const bool newer = installed.isOlderThan(package.version, package.build);
        UpdateInfo info{std::move(package), installed.version, std::move(notes)};
        co_return newer ? UpdateCheckResult::updateAvailable(std::move(info))
                        : UpdateCheckResult::upToDate(std::move(info));
    } catch (const std::exception &) {
        co_return UpdateCheckResult::error();
    }
}

} // namespace korvanta
