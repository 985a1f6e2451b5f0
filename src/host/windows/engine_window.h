#pragma once

#include "windows/win32_window.h"

#include <QObject>

#include <memory>

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace korvanta {

/// The program's window on Windows: the host's own top-level window with the
/// Qt Quick window of the interface inside it as its child content, filling
/// the client area and taking the focus whenever the window is activated.
///
/// The interface treats the Qt Quick window as its main window, and the
/// frame follows what it does to it: shown and hidden with it, titled as it
/// is and never smaller than its minimum size. The frame alone places and
/// sizes itself: made at the origin and size it is given, centred on its
/// monitor when first shown, and shown that first time only once the view
/// has drawn its first frame, so no empty window ever shows. A close request on the frame is the
/// Qt Quick window's close request: when the interface refuses it (it hides
/// instead) the frame stays.
class EngineWindow final : public Win32Window
{
public:
    EngineWindow();
    ~EngineWindow() override;

    /// The QML engine and the Qt Quick window; null until created. They
    /// outlive the native windows so that the interface may hold on to
    /// them until the program ends.
    QQmlEngine *engine() const { return _engine.get(); }
    QQuickWindow *view() const { return _view.get(); }
    /// Whether the view has drawn its first frame.
    bool firstFrameDrawn() const { return _firstFrameDrawn; }

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    void followViewVisibility(bool visible);
    void onFrameDrawn();
    void showFrame();
    void centreOnWorkArea();
    void limitTrackingSize(MINMAXINFO *limits) const;
    SIZE nonClientExtent() const;

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QWindow> _frame;
    std::unique_ptr<QQuickWindow> _view;
    // The receiver of the view's signals, gone with the view.
    std::unique_ptr<QObject> _context;
    bool _firstFrameDrawn = false;
};

} // namespace korvanta
