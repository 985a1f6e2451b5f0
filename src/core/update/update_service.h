#pragma once

#include "models/enums.h"
#include "update/installed_version.h"
#include "update/release_package.h"
#include "update/update_endpoint.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta {

enum class UpdateStatus { upToDate, updateAvailable, error };

/// A verified release together with what the user is shown about it.
struct UpdateInfo
{
    ReleasePackage package;
    /// Version text of the running program.
    QString installedVersion;
    /// Notes in the interface language, else English, else Russian.
    std::optional<QString> notes;

    bool operator==(const UpdateInfo &) const = default;
};

struct UpdateCheckResult
{
    UpdateStatus status = UpdateStatus::error;
    /// Absent for `error`.
    std::optional<UpdateInfo> info;

    static UpdateCheckResult error() { return {UpdateStatus::error, std::nullopt}; }
    static UpdateCheckResult upToDate(UpdateInfo info) { return {UpdateStatus::upToDate, std::move(info)}; }
    static UpdateCheckResult updateAvailable(UpdateInfo info)
    {
        return {UpdateStatus::updateAvailable, std::move(info)};
    }
};

/// The notes for `lang`: its own language, else English, else Russian.
std::optional<QString> notesFor(const ReleasePackage &package, AppLang lang);

/// Limits of one update check; tests shorten the waits.
struct UpdateCheckLimits
{
    std::chrono::milliseconds firstByteTimeout{10'000};
    std::chrono::milliseconds pieceTimeout{10'000};
    qint64 maxBodyBytes = ReleasePackage::maxEnvelopeBytes;
};

/// Asks the update server whether a newer release exists for this platform.
class UpdateService
{
public:
    explicit UpdateService(UpdateEndpoint endpoint = UpdateEndpoint::builtIn(),
                           VersionSource versionSource = runningVersionText, UpdateCheckLimits limits = {});
    ~UpdateService();

    QCoro::Task<AppVersion> installedVersion() const;

    /// One check; never fails: any defect of transport, size, signature or
    /// content gives `error`.
    QCoro::Task<UpdateCheckResult> checkForUpdates(AppLang lang);

    /// Closes the HTTP client; later checks give `error`.
    void dispose();

    const UpdateEndpoint &endpoint() const { return _endpoint; }

private:
    QCoro::Task<ReleasePackage> _fetchRelease();

    UpdateEndpoint _endpoint;
    VersionSource _versionSource;
    UpdateCheckLimits _limits;
    std::unique_ptr<QNetworkAccessManager> _http;
};

} // namespace korvanta
