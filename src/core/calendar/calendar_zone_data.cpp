#include "calendar/calendar_zone_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libical/ical.h>

#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace korvanta {

namespace {

/// `path` as the C runtime's fopen reads it, which libical opens the zone
/// files with: in the local code page (Windows' ANSI one), or, for a path
/// beyond that code page (a user name in another script), its short 8.3
/// form, which is ASCII.
std::optional<QByteArray> runtimePath(const QString &path)
{
    if (const QByteArray local = QFile::encodeName(path); QFile::decodeName(local) == path)
        return local;
#ifdef Q_OS_WIN
    const std::wstring wide = path.toStdWString();
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), shortPath.data(), DWORD(shortPath.size()));
    if (length == 0 || length >= shortPath.size())
        return std::nullopt;
    shortPath.resize(length);
    const QString shortName = QString::fromStdWString(shortPath);
    if (const QByteArray local = QFile::encodeName(shortName); QFile::decodeName(local) == shortName)
        return local;
#endif
    return std::nullopt;
}

} // namespace

bool useCalendarZoneData(const QString &folder)
{
    const QFileInfo info(folder);
    if (!icaltimezone_get_builtin_tzdata() || !info.isDir())
        return false;
    const std::optional<QByteArray> path = runtimePath(QDir::toNativeSeparators(info.absoluteFilePath()));
    if (!path)
        return false;
    set_zone_directory(path->constData());
    return true;
}

} // namespace korvanta
