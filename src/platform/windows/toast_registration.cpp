#include "platform/windows/toast_registration.h"

#include "desktop/platform_error.h"
#include "platform/windows/registry_value.h"
#include "platform/windows/win32_error.h"

#include <QCoreApplication>
#include <QDir>

#include <windows.h>

namespace korvanta {

namespace {

/// A string value, or the empty text when the key or the value is missing
/// (or is not a string). An empty `name` is the key's default value.
QString readString(const QString &key, const QString &name)
{
    return userRegistryString(key, name).value_or(QString());
}

/// Writes the string value when it says something else; true when written.
bool writeString(const QString &key, const QString &name, const QString &value)
{
    if (readString(key, name) == value)
        return false;
    const std::wstring keyText = key.toStdWString();
    const std::wstring nameText = name.toStdWString();
    const std::wstring data = value.toStdWString();
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, keyText.c_str(), nameText.c_str(), REG_SZ, data.c_str(),
                                           DWORD((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        throw PlatformError(
            QStringLiteral("notifications"),
            QStringLiteral("cannot write %1 under HKEY_CURRENT_USER\\%2: %3")
                .arg(name.isEmpty() ? QStringLiteral("the default value") : name, key, win32ErrorText(DWORD(status))));
    return true;
}

} // namespace

ToastRegistration::ToastRegistration(QString appUserModelId, QUuid activator, QString displayName, QString programPath)
    : _appUserModelId(std::move(appUserModelId)), _activator(activator), _displayName(std::move(displayName)),
      _programPath(std::move(programPath))
{}

ToastRegistration ToastRegistration::forRunningProgram()
{
    return ToastRegistration(applicationUserModelId(), activatorClsid(), QStringLiteral("Korvanta"),
                             QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

QString ToastRegistration::applicationUserModelId()
{
    return QStringLiteral("app.korvanta.Korvanta");
}

QUuid ToastRegistration::activatorClsid()
{
    return QUuid(0x5e48a768, 0x35a1, 0x4416, 0x8d, 0xfd, 0xe9, 0xd9, 0x3a, 0x37, 0x39, 0x0d);
}

QString ToastRegistration::applicationKey() const
{
    return QStringLiteral("Software\\Classes\\AppUserModelId\\") + _appUserModelId;
}

QString ToastRegistration::serverKey() const
{
    return QStringLiteral("Software\\Classes\\CLSID\\%1\\LocalServer32")
        .arg(_activator.toString(QUuid::WithBraces).toUpper());
}

ToastRegistration::Entries ToastRegistration::stored() const
{
    return {readString(applicationKey(), QStringLiteral("DisplayName")),
            readString(applicationKey(), QStringLiteral("CustomActivator")), readString(serverKey(), {})};
}

ToastRegistration::Entries ToastRegistration::wanted() const
{
    // The path is quoted whole: COM splits an unquoted one at its first space.
    return {_displayName, _activator.toString(QUuid::WithBraces).toUpper(), u'"' + _programPath + u'"'};
}

bool ToastRegistration::apply() const
{
    const Entries entries = wanted();
    // The server first: an AppUserModelId that names an activator COM cannot
    // start would leave a click on the toast without an answer.
    bool written = writeString(serverKey(), {}, entries.server);
    written |= writeString(applicationKey(), QStringLiteral("DisplayName"), entries.displayName);
    written |= writeString(applicationKey(), QStringLiteral("CustomActivator"), entries.activator);
    return written;
}

} // namespace korvanta
