#pragma once

#include <QString>
#include <QtGlobal>

namespace korvanta {

/// -1, 0 or 1 as version text `a` is lower than, equal to or higher than `b`.
/// Leading "v", build metadata ("+…") and pre-release tags ("-…") are ignored;
/// a piece without digits counts as 0, missing pieces as 0. Never fails.
int compareVersions(const QString &a, const QString &b);

/// A release: version text ("1.4.3") and a build number above 0.
struct AppVersion
{
    QString version;
    qint64 build = 0;

    /// True when the release `version`/`build` is newer than this one.
    bool isOlderThan(const QString &otherVersion, qint64 otherBuild) const;

    bool operator==(const AppVersion &) const = default;
};

} // namespace korvanta
