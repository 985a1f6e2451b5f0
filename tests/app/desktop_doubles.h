#pragma once

// Recording stand-ins for the desktop services: they keep what the bridge
// asked for, so a test can read the tray menu and the notifications as a
// user would see them and click them as a user would.
#include "desktop/desktop_bridge.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace korvanta::testing {

struct RecordedItem
{
    QString key;
    QString label; ///< empty for a separator
    bool separator = false;
    bool hasIcon = false;
    std::function<void()> onClick;
};

/// The tray menu as the bridge last set it.
struct RecordingMenu
{
    QStringList labels() const
    {
        QStringList out;
        for (const RecordedItem &item : items)
            out.append(item.separator ? QStringLiteral("---") : item.label);
        return out;
    }
    QList<RecordedItem> items;
};

struct TrayState
{
    bool created = false;
    bool visible = false;
    QString toolTip;
    QString imagePath;
    std::shared_ptr<RecordingMenu> menu; ///< the one menu, once set
    int menuUpdates = 0;
    std::function<void()> onClick;
};

class RecordingTrayIcon final : public TrayIcon
{
public:
    explicit RecordingTrayIcon(std::shared_ptr<TrayState> state) : _state(std::move(state)) {}
    void setImage(const QString &path) override { _state->imagePath = path; }
    void setToolTip(const QString &text) override { _state->toolTip = text; }
    void setMenu(const QList<TrayMenuEntry> &entries) override
    {
        if (!_state->menu)
            _state->menu = std::make_shared<RecordingMenu>();
        _state->menu->items.clear();
        for (const TrayMenuEntry &entry : entries)
            _state->menu->items.append({entry.key, entry.label, entry.separator, !entry.icon.isNull(), entry.onClick});
        ++_state->menuUpdates;
    }
    void setVisible(bool visible) override { _state->visible = visible; }
    void setOnClick(std::function<void()> onClick) override { _state->onClick = std::move(onClick); }

private:
    std::shared_ptr<TrayState> _state;
};

class RecordingTray final : public TrayService
{
public:
    std::unique_ptr<TrayIcon> createIcon() override
    {
        if (!available)
            return nullptr;
        state->created = true;
        return std::make_unique<RecordingTrayIcon>(state);
    }

    bool available = true;
    std::shared_ptr<TrayState> state = std::make_shared<TrayState>();
};

class RecordingNotifications final : public NotificationService
{
public:
    QCoro::Task<bool> initialise(const QString &applicationName, ResponseHandler onResponse) override
    {
        ++initialiseCalls;
        appName = applicationName;
        handler = std::move(onResponse);
        co_return ready;
    }
    QCoro::Task<void> show(NotificationRequest request) override
    {
        if (!ready)
            throw std::runtime_error("not initialised");
        shown.append(request);
        co_return;
    }
    QCoro::Task<void> cancel(qint64 id) override
    {
        cancelled.append(id);
        co_return;
    }
    bool buttonsInTrayMenu() const override { return balloons; }
    /// The user clicks a button (or the body, with an empty action).
    void click(qint64 id, const QString &actionId)
    {
        NotificationResponse response;
        if (!actionId.isEmpty())
            response.actionId = actionId;
        response.payload = QString::number(id);
        handler(response);
    }

    bool ready = true;
    /// Shows its notifications without buttons, as Windows balloons do.
    bool balloons = false;
    int initialiseCalls = 0;
    QString appName;
    ResponseHandler handler;
    QList<NotificationRequest> shown;
    QList<qint64> cancelled;
};

class RecordingWindow final : public AppWindow
{
public:
    bool isMinimized() const override { return minimized; }
    void restore() override
    {
        minimized = false;
        calls.append(QStringLiteral("restore"));
    }
    void show() override { calls.append(QStringLiteral("show")); }
    void hide() override { calls.append(QStringLiteral("hide")); }
    void focus() override { calls.append(QStringLiteral("focus")); }

    bool minimized = false;
    QStringList calls;
};

class RecordingWindows final : public WindowService
{
public:
    std::shared_ptr<AppWindow> currentWindow() override { return current; }
    QList<std::shared_ptr<AppWindow>> windows() override { return all; }

    std::shared_ptr<RecordingWindow> current;
    QList<std::shared_ptr<AppWindow>> all;
};

/// Every service recorded, in one shell.
struct RecordingDesktop
{
    RecordingDesktop()
    {
        shell = std::make_unique<DesktopShell>(DesktopShell::Services{
            .tray = tray,
            .notifications = notifications,
            .windows = windows,
            .colorScheme = nullptr,
            .logoPath = QStringLiteral("/logo.png"),
            .exitProcess = [this](int status) { exitStatus = status; },
        });
    }
    std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
    std::optional<int> exitStatus;
    std::unique_ptr<DesktopShell> shell;
};

} // namespace korvanta::testing
