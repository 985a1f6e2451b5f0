#pragma once

#include <QString>

#include <optional>

namespace korvanta {

/// The string value `name` of the current user's key `key` (a path below
/// HKEY_CURRENT_USER); nothing when the key or the value is missing or the
/// value is not a string. An empty `name` is the key's default value.
std::optional<QString> userRegistryString(const QString &key, const QString &name);

} // namespace korvanta
