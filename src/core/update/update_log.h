#pragma once

#include <QLoggingCategory>

namespace korvanta {

/// The update path's diagnostics ("korvanta.update"): why a package was
/// refused, why preparing or recovering an update failed. Lines name entries
/// of the package and the update's work directory, never the user's data.
Q_DECLARE_LOGGING_CATEGORY(updateLog)

} // namespace korvanta
