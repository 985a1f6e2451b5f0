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
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    LocalFree(buffer);
    return text;
}

} // namespace

QString win32ErrorText(unsigned long error)
{
    const QString text = systemText(error);
    return QStringLiteral("%1 (%2)").arg(text.isEmpty() ? QStringLiteral("error") : text).arg(error);
}

QString hresultText(long result)
{
    const QString number = QStringLiteral("0x%1").arg(quint32(result), 8, 16, QLatin1Char('0'));
    // Not every system has a text for every HRESULT (wine has none for most).
    const QString text = systemText(DWORD(result));
    return text.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(text, number);
}

} // namespace korvanta
