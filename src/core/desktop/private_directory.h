#pragma once

#include <QString>

#include <optional>

namespace korvanta {

/// Makes sure `path` is a folder only the current user can reach, for files
/// another local user must neither choose nor replace. When absent it is
/// created (missing parents with the usual permissions, the folder itself
/// readable by its owner only). Returns why it cannot be used — not a real
/// folder (a symbolic link or another kind of file), owned by another user,
/// or open to its group or to others — or nothing when it is private. An
/// existing folder is never changed: one that fails is left for the user to
/// look at.
std::optional<QString> ensurePrivateDirectory(const QString &path);

} // namespace korvanta
