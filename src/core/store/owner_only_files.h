#pragma once

#include <QString>

namespace korvanta {

/// The store's files and folder are for their owner alone: they hold every
/// reminder and, until the next save, may hold a sync key an older version
/// kept in the settings table.

/// Creates the folder `path` when absent — missing parents with the usual
/// permissions, the folder itself readable by its owner only — and, when
/// `tightenExisting`, takes group and other access away from a folder
/// already there. False when the folder cannot be created; a failure to
/// change an existing folder's permissions is logged and the folder used.
bool makeOwnerOnlyDirectory(const QString &path, bool tightenExisting);

/// Takes group and other access away from the file or folder `path` when it
/// exists (following a symbolic link to it). A failure is logged; the file
/// stays usable as it was.
void restrictToOwner(const QString &path);

} // namespace korvanta
