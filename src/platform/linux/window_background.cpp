#include "platform/linux/window_background.h"

#include <QColor>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace korvanta {

void setNativeBackground(QWindow *window, const QColor &colour)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return;
    window->create();
    // A true-colour visual takes the colour as 0xRRGGBB; one with alpha
    // wants it opaque.
    uint32_t pixel = colour.rgb() & 0xFFFFFFu;
    if (window->format().hasAlpha())
        pixel |= 0xFF000000u;
    xcb_change_window_attributes(x11->connection(), xcb_window_t(window->winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(x11->connection());
}

} // namespace korvanta
