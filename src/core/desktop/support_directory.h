#pragma once

#include <QString>

namespace korvanta {

/// The per-user support directory that holds korvanta.db, created when
/// missing: the platform's application-data directory joined with
/// "korvanta"; failing that HOME, else USERPROFILE, else the working
/// directory, joined with ".korvanta". It is for the user alone: created
/// readable by its owner only, and group and other access taken away from
/// one an older version made. Throws when even the fallback cannot be
/// created.
QString getSupportDirectory();

/// The default store file inside the support directory.
QString defaultDatabasePath();

} // namespace korvanta
