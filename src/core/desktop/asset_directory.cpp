/*
 * Builds asset paths from one base folder, which is the override if one is set and otherwise
 * data/assets beside the executable.
 */
#include "desktop/asset_directory.h"

#include <QCoreApplication>

namespace korvanta {

namespace {

QString &overriddenDirectory()
{
    // Starts empty, which assetDirectory() takes as no override.
    static QString directory;
    return directory;
}

} // namespace

QString assetDirectory()
{
    const QString &overridden = overriddenDirectory();
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
}

QString assetPath(const QString &relative)
{
    return assetDirectory() + u'/' + relative;
}

void setAssetDirectoryForTesting(const QString &directory)
{
    QString trimmed = directory;
    // Keeps a lone "/" but shortens "/tmp/a//" to "/tmp/a", because assetPath() adds its own
    // separator.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    overriddenDirectory() = trimmed;
}

} // namespace korvanta
