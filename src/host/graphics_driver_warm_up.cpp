#include "graphics_driver_warm_up.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <utility>

GraphicsDriverWarmUp::GraphicsDriverWarmUp()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    _thread = std::thread([this] {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        // GLX sets up every screen of a connection, driver included, the
        // first time it is asked anything about it.
        glXQueryExtensionsString(display, DefaultScreen(display));
        _display = display;
    });
}

void GraphicsDriverWarmUp::finish()
{
    if (_thread.joinable())
        _thread.join();
    if (_display)
        XCloseDisplay(static_cast<Display *>(std::exchange(_display, nullptr)));
}

GraphicsDriverWarmUp::~GraphicsDriverWarmUp()
{
    finish();
}
