// The program's window on Windows, against the real window manager of the
// system it runs on: the window class, the DPI scaling, the first show after
// the first frame, the title bar's theme and the close request. Under wine
// the program runs on a screen of 144 DPI (tests/windows/run-at-dpi) with
// the Windows platform of Qt.
#include "platform/windows/hosted_app_window.h"
#include "windows/dwm_attribute.h"
#include "windows/engine_window.h"
#include "windows/title_bar_theme.h"

#include <QCloseEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace korvanta {
namespace {

constexpr Win32Window::Point origin{10, 10};
constexpr Win32Window::Size size{400, 760};
constexpr UINT screenDpi = 144;
const wchar_t *const personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

/// The attributes the window asked the desktop window manager for, in
/// order: wine keeps none to read back.
struct AttributeWrite
{
    HWND window;
    DWORD attribute;
    BOOL value;
};
std::vector<AttributeWrite> attributeWrites;

HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    EXPECT_EQ(size, sizeof(BOOL));
    attributeWrites.push_back({window, attribute, *static_cast<const BOOL *>(value)});
    return S_OK;
}

/// The last value of `attribute` asked for `window`, if any was.
std::optional<bool> lastAttribute(HWND window, DWORD attribute)
{
    for (auto write = attributeWrites.rbegin(); write != attributeWrites.rend(); ++write) {
        if (write->window == window && write->attribute == attribute)
            return write->value != FALSE;
    }
    return std::nullopt;
}

/// The user's app mode: a DWORD, or no value at all.
void setAppsUseLightTheme(std::optional<DWORD> value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value)
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&*value), sizeof(DWORD));
    else
        RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
}

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

class EngineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        attributeWrites.clear();
        DwmAttribute::setWriter(&recordAttribute);
        setAppsUseLightTheme(1);
    }
    void TearDown() override
    {
        DwmAttribute::setWriter(nullptr);
        setAppsUseLightTheme(std::nullopt);
    }

    /// A window whose view draws its first frame as soon as it shows.
    std::unique_ptr<EngineWindow> made()
    {
        auto window = std::make_unique<EngineWindow>();
        EXPECT_TRUE(window->create(L"Korvanta", origin, size));
        if (window->view())
            window->view()->setColor(Qt::darkCyan);
        return window;
    }
};

TEST_F(EngineWindowTest, IsFoundByItsClassWithTheProgramsIconAndCursor)
{
    auto window = made();
    HWND frame = window->windowHandle();
    ASSERT_TRUE(frame);
    EXPECT_EQ(FindWindowW(Win32Window::className, L"Korvanta"), frame);

    WNDCLASSEXW windowClass{.cbSize = sizeof(WNDCLASSEXW)};
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::className, &windowClass));
    EXPECT_EQ(windowClass.style & (CS_HREDRAW | CS_VREDRAW), UINT(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    HICON programIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(Win32Window::iconResource));
    ASSERT_TRUE(programIcon) << "the program carries icon resource 101";
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(frame, GCLP_HICON)), programIcon);
}

TEST_F(EngineWindowTest, TheClassLivesAsLongAsAnyWindowObject)
{
    WNDCLASSEXW windowClass{.cbSize = sizeof(WNDCLASSEXW)};
    auto first = made();
    auto second = made();
    first.reset();
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::className, &windowClass))
        << "one window object is left";
    ASSERT_TRUE(IsWindow(second->windowHandle()));
    second.reset();
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::className, &windowClass));

    // And a later window registers it again.
    auto third = made();
    EXPECT_TRUE(IsWindow(third->windowHandle()));
}

TEST_F(EngineWindowTest, IsScaledByTheMonitorsDpiWithTheViewFillingItsClientArea)
{
    if (qEnvironmentVariableIntValue("KORVANTA_TEST_DPI") != int(screenDpi))
        GTEST_SKIP() << "needs a screen of 144 DPI (tests/windows/run-at-dpi)";
    ASSERT_EQ(Win32Window::dpiAt(POINT{15, 15}), screenDpi) << "the runner gives the screen 144 DPI";
    auto window = made();
    HWND frame = window->windowHandle();
    const RECT rect = windowRect(frame);
    EXPECT_EQ(rect.left, 15);
    EXPECT_EQ(rect.top, 15);
    EXPECT_EQ(rect.right - rect.left, 600);
    EXPECT_EQ(rect.bottom - rect.top, 1140);

    HWND content = window->childContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(content, reinterpret_cast<HWND>(window->view()->winId()));
    EXPECT_EQ(GetParent(content), frame);
    RECT client{};
    RECT contentRect{};
    GetClientRect(frame, &client);
    GetClientRect(content, &contentRect);
    EXPECT_TRUE(EqualRect(&client, &contentRect));
}

TEST_F(EngineWindowTest, ADpiChangeTakesTheSuggestedRectangleWithoutActivating)
{
    auto window = made();
    HWND frame = window->windowHandle();
    RECT suggested{40, 50, 40 + 400, 50 + 760};
    SendMessageW(frame, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    const RECT rect = windowRect(frame);
    EXPECT_TRUE(EqualRect(&rect, &suggested));
    EXPECT_NE(GetActiveWindow(), frame);
    EXPECT_FALSE(IsWindowVisible(frame)) << "a hidden window stays hidden";
}

TEST_F(EngineWindowTest, ShowsOnlyOnceItsFirstFrameIsDrawnThenFollowsTheView)
{
    auto window = made();
    HWND frame = window->windowHandle();
    QQuickWindow *view = window->view();
    // Where the first frame is drawn, the window must not be on screen yet.
    std::optional<bool> cloakedAtFirstFrame;
    QObject::connect(
        view, &QQuickWindow::afterRendering, view,
        [&] {
            if (!cloakedAtFirstFrame)
                cloakedAtFirstFrame = lastAttribute(frame, DwmAttribute::cloak).value_or(false);
        },
        Qt::DirectConnection);
    QSignalSpy drawn(view, &QQuickWindow::frameSwapped);

    EXPECT_FALSE(IsWindowVisible(frame));
    view->show();
    ASSERT_TRUE(drawn.wait(10000)) << "the view draws although the window is not on screen";
    QTRY_VERIFY_WITH_TIMEOUT(window->firstFrameDrawn(), 5000);
    EXPECT_EQ(cloakedAtFirstFrame, true);
    EXPECT_EQ(lastAttribute(frame, DwmAttribute::cloak), false);
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_FALSE(IsIconic(frame) || IsZoomed(frame)) << "shown in its normal state";

    // Centred on the work area of its monitor.
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT rect = windowRect(frame);
    EXPECT_NEAR((rect.left + rect.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);

    view->hide();
    EXPECT_FALSE(IsWindowVisible(frame));
    view->show();
    EXPECT_TRUE(IsWindowVisible(frame)) << "a later show needs no new first frame";
    view->setTitle(QStringLiteral("Korvanta — 3"));
    wchar_t title[64] = {};
    GetWindowTextW(frame, title, 64);
    EXPECT_EQ(QString::fromWCharArray(title), QStringLiteral("Korvanta — 3"));
}

TEST_F(EngineWindowTest, ACloseRequestIsTheViewsToRefuse)
{
    // As the interface does: a close request hides the window.
    class HideOnClose : public QObject
    {
    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Close)
                return false;
            event->ignore();
            static_cast<QWindow *>(watched)->hide();
            return true;
        }
    } hideOnClose;

    auto window = made();
    HWND frame = window->windowHandle();
    QQuickWindow *view = window->view();
    view->installEventFilter(&hideOnClose);
    QSignalSpy drawn(view, &QQuickWindow::frameSwapped);
    view->show();
    ASSERT_TRUE(drawn.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(IsWindowVisible(frame), 5000);

    SendMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame)) << "refused: the window stays";
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_FALSE(view->isVisible());
    view->show();
    EXPECT_TRUE(IsWindowVisible(frame));

    // Accepted, the request destroys the window; the view object stays for
    // whoever holds it.
    view->removeEventFilter(&hideOnClose);
    SendMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(window->windowHandle(), nullptr);
    EXPECT_EQ(window->view(), view);
}

TEST_F(EngineWindowTest, NeverShrinksBelowTheViewsMinimumSize)
{
    auto window = made();
    HWND frame = window->windowHandle();
    window->view()->setMinimumSize(QSize(380, 560));
    RECT rect = windowRect(frame);
    RECT client{};
    GetClientRect(frame, &client);
    MINMAXINFO limits{};
    SendMessageW(frame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // 380 × 560 logical pixels at the screen's scale, and the frame around them.
    const double scale = Win32Window::dpiAt(POINT{rect.left, rect.top}) / 96.0;
    EXPECT_EQ(limits.ptMinTrackSize.x, qCeil(380 * scale) + (rect.right - rect.left) - client.right);
    EXPECT_EQ(limits.ptMinTrackSize.y, qCeil(560 * scale) + (rect.bottom - rect.top) - client.bottom);
}

TEST_F(EngineWindowTest, TheTrayBringsAMinimisedWindowBack)
{
    auto window = made();
    HWND frame = window->windowHandle();
    QQuickWindow *view = window->view();
    // The interface's main window, as the tray and a later start reach it.
    HostedAppWindow mainWindow([view] { return view; });
    EXPECT_FALSE(mainWindow.isMinimized());
    mainWindow.show();
    QTRY_VERIFY_WITH_TIMEOUT(IsWindowVisible(frame) && window->firstFrameDrawn(), 10000);

    ShowWindow(frame, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(frame));
    EXPECT_TRUE(mainWindow.isMinimized()) << "the view inside never sees the state of its window";
    mainWindow.restore();
    mainWindow.focus();
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_TRUE(IsWindowVisible(frame));

    mainWindow.hide();
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_FALSE(mainWindow.isMinimized());
}

struct ThemeCase
{
    const char *name;
    std::optional<DWORD> appsUseLightTheme;
    std::optional<bool> darkTitleBar;
};

class TitleBarThemeTest : public EngineWindowTest, public ::testing::WithParamInterface<ThemeCase>
{};

TEST_P(TitleBarThemeTest, FollowsTheAppModeFromTheStartAndOnEveryColourChange)
{
    setAppsUseLightTheme(GetParam().appsUseLightTheme);
    auto window = made();
    HWND frame = window->windowHandle();
    EXPECT_EQ(lastAttribute(frame, DwmAttribute::immersiveDarkMode), GetParam().darkTitleBar);

    // The mode switched to dark afterwards: either message applies it.
    for (const auto &[message, wparam, lparam] :
         {std::tuple<UINT, WPARAM, LPARAM>{WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0},
          std::tuple<UINT, WPARAM, LPARAM>{WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet")}}) {
        setAppsUseLightTheme(0);
        SendMessageW(frame, message, wparam, lparam);
        EXPECT_EQ(lastAttribute(frame, DwmAttribute::immersiveDarkMode), true) << message;
        setAppsUseLightTheme(1);
        SendMessageW(frame, message, wparam, lparam);
        EXPECT_EQ(lastAttribute(frame, DwmAttribute::immersiveDarkMode), false) << message;
    }
    // Another setting changing leaves the title bar alone.
    const size_t before = attributeWrites.size();
    SendMessageW(frame, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    EXPECT_EQ(attributeWrites.size(), before);
}

INSTANTIATE_TEST_SUITE_P(AppMode, TitleBarThemeTest,
                         ::testing::Values(ThemeCase{"dark", 0, true}, ThemeCase{"light", 1, false},
                                           ThemeCase{"unset", std::nullopt, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace korvanta
