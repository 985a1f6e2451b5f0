#include "platform/windows/registry_value.h"

#include <windows.h>

#include <string>

namespace korvanta {

std::optional<QString> userRegistryString(const QString &key, const QString &name)
{
    const std::wstring keyText = key.toStdWString();
    const std::wstring nameText = name.toStdWString();
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, keyText.c_str(), nameText.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, keyText.c_str(), nameText.c_str(), RRF_RT_REG_SZ, nullptr, data.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(data.c_str());
}

} // namespace korvanta
