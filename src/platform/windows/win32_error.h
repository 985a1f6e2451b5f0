#pragma once

#include <QString>

namespace korvanta {

/// The system's own text for a Win32 error code (`GetLastError()`), with its
/// number: "Access is denied. (5)".
QString win32ErrorText(unsigned long error);

/// The same for a COM or WinRT HRESULT, with its number in hexadecimal as
/// Windows writes them: "Class not registered (0x80040154)", or the number
/// alone where the system has no text for it.
QString hresultText(long result);

} // namespace korvanta
