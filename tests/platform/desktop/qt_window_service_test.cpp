// The window service over QWindows on the offscreen platform.
#include "platform/linux/qt_window_service.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// Gives the QWindow behind a service result so tests can compare addresses. A null pointer, or an
// AppWindow that is not a QtAppWindow, gives null, so a wrong result fails the comparison instead
// of crashing the test.
QWindow *windowOf(const std::shared_ptr<AppWindow> &window)
{
    auto *qtWindow = dynamic_cast<QtAppWindow *>(window.get());
    return qtWindow ? qtWindow->window() : nullptr;
}

TEST(QtWindowService, ListsApplicationWindowsInCreationOrder)
{
    QWindow main;
    QWindow popup;
    popup.setFlags(Qt::Popup);
    QWindow tip;
    tip.setFlags(Qt::ToolTip);
    QWindow dialog;
    dialog.setFlags(Qt::Dialog);

    // The service is made after all four windows, so it has to find ones that already exist. The
    // popup and the tooltip are left out, which leaves main and then dialog.
    QtWindowService service;
    const QList<std::shared_ptr<AppWindow>> windows = service.windows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windowOf(windows[0]), &main);
    EXPECT_EQ(windowOf(windows[1]), &dialog);
}

TEST(QtWindowService, CurrentWindowIsTheLastApplicationWindowToHaveTheFocus)
{
    QtWindowService service;
    EXPECT_EQ(service.currentWindow(), nullptr);
    // Activation is asynchronous, so this waits up to five seconds for the focus to arrive. Asking
    // for the current window sooner could still give the previous one.
    const auto activate = [](QWindow &window) {
        window.show();
        window.requestActivate();
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; }, 5000);
    };

    QWindow main;
    ASSERT_TRUE(activate(main));
    EXPECT_EQ(windowOf(service.currentWindow()), &main);
    QWindow settings;
    settings.setFlags(Qt::Dialog);
    ASSERT_TRUE(activate(settings));
    EXPECT_EQ(windowOf(service.currentWindow()), &settings);
    // A menu taking the focus is not a window of the application's.
    QWindow menu;
    menu.setFlags(Qt::Popup);
    ASSERT_TRUE(activate(menu));
    // The focus is on the menu at this point, so the answer has to be remembered and cannot simply
    // be the window in focus.
    EXPECT_EQ(windowOf(service.currentWindow()), &settings);
}

TEST(QtAppWindow, RestoresAMinimisedWindow)
{
    QWindow window;
    window.showMinimized();
    QtAppWindow app(&window);
    EXPECT_TRUE(app.isMinimized());
    app.restore();
    EXPECT_FALSE(app.isMinimized());
    EXPECT_TRUE(window.isVisible());
    app.hide();
    EXPECT_FALSE(window.isVisible());
    app.show();
    app.focus();
    EXPECT_TRUE(window.isVisible());
}

TEST(QtAppWindow, ADestroyedWindowIsAnAbsentOne)
{
    auto *window = new QWindow;
    window->showMinimized();
    QtAppWindow app(window);
    // The wrapper outlives its window here. The window was minimised when it went, so a false
    // answer below shows that the state is not a remembered one, and the calls after it must do
    // nothing.
    delete window;
    EXPECT_FALSE(app.isMinimized());
    app.restore();
    app.show();
    app.focus();
    app.hide();
    EXPECT_EQ(app.window(), nullptr);
}

} // namespace
