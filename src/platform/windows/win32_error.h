#pragma once

#include <QString>

namespace korvanta {

/// The system's own text for a Win32 error code (`GetLastError()`), with its
/// number: "Access is denied. (5)".
QString win32ErrorText(unsigned long error);

} // namespace korvanta
