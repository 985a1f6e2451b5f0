#pragma once

#include "desktop/desktop_log.h"

#include <QString>

namespace korvanta {

/// Logs the detail of a desktop failure under "korvanta.desktop", the first
/// time a failure of this `kind` happens in the process; the callers report
/// the failure itself, so repeats would only flood the log.
void logDesktopFailureOnce(const char *kind, const QString &detail);

} // namespace korvanta
