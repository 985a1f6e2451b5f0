#include "platform/windows/win32_error.h"

#include <windows.h>

namespace korvanta {

namespace {

QString systemText(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QStringLiteral("error");
    LocalFree(buffer);
    return text;
}

} // namespace

QString win32ErrorText(unsigned long error)
{
    return QStringLiteral("%1 (%2)").arg(systemText(error)).arg(error);
}

QString hresultText(long result)
{
    return QStringLiteral("%1 (0x%2)").arg(systemText(DWORD(result))).arg(quint32(result), 8, 16, QLatin1Char('0'));
}

} // namespace korvanta
