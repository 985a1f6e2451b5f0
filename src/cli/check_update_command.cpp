#include "cli.h"

#include "update/installation_kind.h"
#include "update/installed_version.h"
#include "update/update_service.h"

#include <QCoro/QCoroTask>

namespace korvanta::cli {

int runCheckUpdate(CliContext &context)
{
    QStringList arguments = context.arguments();
    UpdateEndpoint endpoint = UpdateEndpoint::builtIn();
    const std::optional<QString> baseUrl = takeOption(arguments, QStringLiteral("--base-url"));
    const std::optional<QString> publicKey = takeOption(arguments, QStringLiteral("--public-key"));
    const std::optional<QString> langName = takeOption(arguments, QStringLiteral("--lang"));
    if (!arguments.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(arguments.first()).toStdString());
    try {
        endpoint = UpdateEndpoint::make(baseUrl.value_or(endpoint.baseUrl),
                                        publicKey.value_or(QString::fromLatin1(endpoint.publicKey.toBase64())));
    } catch (const std::invalid_argument &error) {
        throw UsageError(error.what());
    }
    const std::optional<AppLang> lang = langName ? enumFromName<AppLang>(*langName) : AppLang::en;
    if (!lang)
        throw UsageError("--lang must be ru, en or fr");

    // A packaged installation is the package manager's to update, as the
    // settings dialog says too: asking the update server would only offer
    // what this copy must never install itself.
    if (runningInstallationKind() == InstallationKind::packaged) {
        if (context.json())
            context.out() << "{\"status\":\"packaged\"}\n";
        else
            context.out() << "Korvanta is installed as a package: the system's package manager (apt) updates it.\n";
        return exitOk;
    }

    // This program carries the same version as the rest of its build.
    UpdateService service(endpoint, builtVersionText);
    const UpdateCheckResult result = QCoro::waitFor(service.checkForUpdates(*lang));
    service.dispose();

    switch (result.status) {
    case UpdateStatus::upToDate: {
        const AppVersion installed = parseInstalledVersion(builtVersionText());
        if (context.json())
            context.out() << "{\"status\":\"upToDate\",\"version\":" << jsonText(installed.version)
                          << ",\"build\":" << installed.build << "}\n";
        else
            context.out() << "Up to date (v" << installed.version << ", build " << installed.build << ")\n";
        return exitOk;
    }
    case UpdateStatus::updateAvailable: {
        const ReleasePackage &package = result.info->package;
        if (context.json()) {
            context.out() << "{\"status\":\"updateAvailable\",\"version\":" << jsonText(package.version)
                          << ",\"build\":" << package.build << ",\"notes\":"
                          << (result.info->notes ? jsonText(*result.info->notes) : QStringLiteral("null")) << "}\n";
            return exitOk;
        }
        context.out() << "Update available: v" << package.version << " (build " << package.build << ")\n";
        if (result.info->notes)
            context.out() << '\n' << *result.info->notes << '\n';
        return exitOk;
    }
    case UpdateStatus::error: break;
    }
    context.err() << "Update check failed: the update server could not be reached or its answer was not a valid "
                     "signed release.\n";
    return exitFailed;
}

} // namespace korvanta::cli
