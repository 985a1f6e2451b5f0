#pragma once

#include <QString>

namespace korvanta {

/// The folder of the program's assets (logo, sounds, icon font, manifest):
/// "data/assets" in the directory of the running executable, with no
/// trailing separator. The same layout holds in the build tree and in an
/// installed copy, so the answer needs no configuration. Needs a
/// QCoreApplication; the folder is not checked for existence, so a caller
/// that opens an asset handles a missing file as it would any other.
QString assetDirectory();

/// The path of one asset, `relative` to the asset folder with "/" as the
/// separator ("sounds/tap.wav", "logo-512.png").
QString assetPath(const QString &relative);

/// Points assetDirectory() at `directory` instead of the executable's
/// folder, for tests whose program is not the one the assets belong to; an
/// empty text restores the default. Not thread-safe: set it before any
/// asset is looked up.
void setAssetDirectoryForTesting(const QString &directory);

} // namespace korvanta
