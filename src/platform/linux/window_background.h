#pragma once

class QColor;
class QWindow;

namespace korvanta {

/// Gives `window`'s native X11 window `colour` as its background, which the
/// X server paints the moment the window maps. Qt leaves the background of
/// its windows empty, so without it the time between the mapping and the
/// first frame shows black on a desktop without a compositor. Makes the
/// native window if it does not exist yet; does nothing outside X11.
void setNativeBackground(QWindow *window, const QColor &colour);

} // namespace korvanta
