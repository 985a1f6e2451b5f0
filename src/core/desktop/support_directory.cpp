/*
 * Finds the folder for the program's data and creates it on demand. The first choice is the
 * platform's data folder, whose path on Windows comes from the executable's version resource; when
 * that yields no path, or the folder cannot be made, a dot folder under the home directory is
 * tried. Nothing is cached, so building the database path repeats the whole lookup, may create a
 * folder and can throw as well.
 */
#include "desktop/support_directory.h"

#include "store/owner_only_files.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <QCoreApplication>

#include <windows.h>

#include <vector>
#endif

namespace korvanta {

namespace {

#ifdef Q_OS_WIN
/// One text of the running program's version resource (its first language),
/// or nothing.
QString versionResourceText(const wchar_t *name)
{
    const std::wstring program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data()))
        return {};
    // Laid over one entry of the translation table, so the order and 16-bit width of the fields
    // must match the resource.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation *translation = nullptr;
    UINT length = 0;
    // The pointer set here leads into block and is valid only while block lives. The length check
    // keeps a table shorter than one entry from being read.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length)
        || length < sizeof(Translation))
        return {};
    const std::wstring path = QStringLiteral("\\StringFileInfo\\%1%2\\")
                                  .arg(translation->language, 4, 16, QChar(u'0'))
                                  .arg(translation->codePage, 4, 16, QChar(u'0'))
                                  .toStdWString()
                              + name;
    wchar_t *text = nullptr;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&text), &length) || length == 0)
        return {};
    return QString::fromWCharArray(text).trimmed();
}
#endif

/// The platform's per-user application-support directory: on Windows the
/// roaming application data folder joined with the company and product
/// names of the program's version resource (nothing without one), elsewhere
/// the user's data folder.
QString applicationSupportDirectory()
{
#ifdef Q_OS_WIN
    const QString company = versionResourceText(L"CompanyName");
    const QString product = versionResourceText(L"ProductName");
    const QString appData = qEnvironmentVariable("APPDATA");
    if (company.isEmpty() || product.isEmpty() || appData.isEmpty())
        return {};
    return QDir(QDir::fromNativeSeparators(appData)).filePath(company + u'/' + product);
#else
    // The generic location carries no application name; the caller appends the program's own
    // folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

} // namespace

QString getSupportDirectory()
{
    const QString base = applicationSupportDirectory();
    if (!base.isEmpty()) {
        const QString dir = QDir(base).filePath(QStringLiteral("korvanta"));
        if (makeOwnerOnlyDirectory(dir, true))
            return dir;
    }
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        home = QDir::currentPath();
    const QString dir = QDir(home).filePath(QStringLiteral(".korvanta"));
    if (!makeOwnerOnlyDirectory(dir, true))
        throw std::runtime_error(QStringLiteral("cannot create the support directory %1").arg(dir).toStdString());
    return dir;
}

QString defaultDatabasePath()
{
    return QDir(getSupportDirectory()).filePath(QStringLiteral("korvanta.db"));
}

} // namespace korvanta
