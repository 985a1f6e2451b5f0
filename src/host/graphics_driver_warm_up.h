#pragma once

#include <thread>

/// Loads the desktop's OpenGL driver on a thread of its own while the
/// program opens its store and builds its controller, so that the window,
/// made after them, finds the driver loaded.
///
/// On X11 the first Qt Quick window loads the driver on the interface thread
/// before anything else can happen there: with a software rasteriser that is
/// the largest single cost of a start (the driver and its code generator are
/// large libraries, bound symbol by symbol). Here a display connection of
/// the warm-up's own asks for the GLX extensions, which loads the driver for
/// that connection; the process keeps one copy, so Qt's own connection later
/// reuses it. Nothing is drawn and nothing of the warm-up reaches the window.
///
/// Starts only on X11 with the OpenGL scene graph, the one case it helps;
/// elsewhere it does nothing.
class GraphicsDriverWarmUp
{
public:
    GraphicsDriverWarmUp();
    /// Waits for the load to end and closes the warm-up's connection. Call
    /// it once the window exists: the window's own connection then holds the
    /// driver, which closing ours would otherwise unload. Later calls do
    /// nothing.
    void finish();
    ~GraphicsDriverWarmUp();

    GraphicsDriverWarmUp(const GraphicsDriverWarmUp &) = delete;
    GraphicsDriverWarmUp &operator=(const GraphicsDriverWarmUp &) = delete;

private:
    std::thread _thread;
    /// The warm-up's X display connection (an Xlib Display), once open.
    void *_display = nullptr;
};
