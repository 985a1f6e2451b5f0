#pragma once

#include <QLoggingCategory>

namespace korvanta {

/// "korvanta.desktop": failures of the tray, notifications, windows and the
/// desktop's preferences, from the bridge and from the platform backends.
Q_DECLARE_LOGGING_CATEGORY(desktopLog)

} // namespace korvanta
