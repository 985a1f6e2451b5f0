#pragma once

#include "desktop/window_service.h"
#include "platform/linux/qt_window_service.h"

#include <functional>

class QWindow;

namespace korvanta {

/// The program's main window on Windows: the Qt Quick window the interface
/// draws in, inside the host's own top-level window. Shown and hidden as
/// the Qt Quick window (the host's window follows it); minimised, restored
/// and brought to the front as the top-level window it sits in, whose state
/// the Qt Quick window itself never sees.
class HostedAppWindow final : public AppWindow
{
public:
    /// The window made by `make` when it is first shown, restored or focused.
    explicit HostedAppWindow(std::function<QWindow *()> make);

    bool isMinimized() const override;
    void restore() override;
    void show() override;
    void hide() override;
    void focus() override;

private:
    /// The top-level native window of the view, or null before it exists.
    void *_frame() const;

    QtAppWindow _view;
};

} // namespace korvanta
