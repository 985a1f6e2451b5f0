#pragma once

#include "update/windows_update_plan.h"

#include <QFile>
#include <QString>

#include <chrono>

namespace korvanta::updater {

/// How long the updater waits for the old program to end and for the new one
/// to report itself healthy, and how often it looks.
struct UpdaterLimits
{
    std::chrono::milliseconds parentExitTimeout{60'000};
    std::chrono::milliseconds healthyTimeout{60'000};
    std::chrono::milliseconds pollPeriod{100};

    /// The defaults, shortened by KORVANTA_UPDATER_PARENT_TIMEOUT_MS and
    /// KORVANTA_UPDATER_HEALTHY_TIMEOUT_MS when set (used by the tests).
    static UpdaterLimits fromEnvironment();
};

/// The updater's side of the hand-off, run once per update from the copy in
/// the work directory. Replaces the installation with "incoming", starts the
/// new program and keeps the previous one as a backup until the new one has
/// written "healthy"; otherwise puts the previous one back and starts it with
/// KORVANTA_UPDATE_ERROR.
class Updater
{
public:
    Updater(QString workDirectory, UpdaterLimits limits);

    /// 0 when the new version runs, 1 when the update was refused, rolled
    /// back or abandoned.
    int run();

private:
    enum class Outcome { installed, refused, abandoned, rolledBack };

    Outcome _replace(const WindowsUpdatePlan &plan);
    bool _waitForParent(qint64 pid);
    bool _waitForHealthy(const WindowsUpdatePlan &plan, qint64 newPid);
    qint64 _start(const WindowsUpdatePlan &plan, const QString &variable, const QString &value,
                  const QString &secondVariable = {}, const QString &secondValue = {});
    void _restorePrevious(const WindowsUpdatePlan &plan, const QString &errorCode);
    void _cleanUp(bool keepLog);
    bool _exists(const QString &name) const;
    void _mark(const QString &name);
    void _log(const QString &line);

    QString _work;
    UpdaterLimits _limits;
    QFile _logFile;
};

} // namespace korvanta::updater
