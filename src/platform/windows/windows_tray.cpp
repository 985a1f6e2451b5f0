#include "platform/windows/windows_tray.h"

#include "desktop/platform_error.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QSet>

namespace korvanta {

WindowsTrayIcon::WindowsTrayIcon() : _menu(std::make_unique<QMenu>()), _icon(std::make_unique<QSystemTrayIcon>())
{
    _icon->setContextMenu(_menu.get());
    connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && _onClick)
            _onClick();
    });
    connect(_icon.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (const std::function<void()> clicked = std::exchange(_onBalloonClicked, {}))
            clicked();
    });
}

WindowsTrayIcon::~WindowsTrayIcon()
{
    // The icon goes before its menu.
    _icon.reset();
}

void WindowsTrayIcon::setImage(const QString &path)
{
    const QPixmap pixmap(path);
    if (pixmap.isNull())
        throw PlatformError(QStringLiteral("tray"), QStringLiteral("cannot read the tray image %1").arg(path));
    _icon->setIcon(QIcon(pixmap));
}

void WindowsTrayIcon::setToolTip(const QString &text)
{
    _icon->setToolTip(text);
}

void WindowsTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    QSet<QString> wanted;
    int position = 0;
    for (const TrayMenuEntry &entry : entries) {
        if (wanted.contains(entry.key))
            continue;
        wanted.insert(entry.key);
        QAction *action = _actions.value(entry.key);
        if (!action) {
            action = new QAction(_menu.get());
            action->setSeparator(entry.separator);
            // Looked up when it happens: the line does what the latest update said.
            connect(action, &QAction::triggered, this, [this, key = entry.key] {
                if (const std::function<void()> click = _clicks.value(key))
                    click();
            });
            _actions.insert(entry.key, action);
        }
        if (!entry.separator) {
            // A menu item's "&" marks its access key; the label means the sign.
            action->setText(QString(entry.label).replace(u'&', QStringLiteral("&&")));
            action->setIcon(entry.icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(entry.icon)));
            _clicks.insert(entry.key, entry.onClick);
        }
        const QList<QAction *> current = _menu->actions();
        if (current.value(position) != action)
            _menu->insertAction(current.value(position), action);
        ++position;
    }
    for (auto it = _actions.begin(); it != _actions.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        if (QAction *gone = it->data()) {
            _menu->removeAction(gone);
            gone->deleteLater();
        }
        _clicks.remove(it.key());
        it = _actions.erase(it);
    }
}

void WindowsTrayIcon::setVisible(bool visible)
{
    _icon->setVisible(visible);
}

void WindowsTrayIcon::setOnClick(std::function<void()> onClick)
{
    _onClick = std::move(onClick);
}

void WindowsTrayIcon::showBalloon(const QString &title, const QString &body, std::function<void()> onClicked)
{
    _onBalloonClicked = std::move(onClicked);
    _icon->showMessage(title, body, _icon->icon());
}

void WindowsTrayIcon::hideBalloon()
{
    _onBalloonClicked = {};
    // An empty message takes the balloon down.
    _icon->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
}

std::unique_ptr<TrayIcon> WindowsTrayService::createIcon()
{
    // Always an icon: the shell's notification area may come (or come back,
    // after Explorer restarts) later, and Qt shows the icon then.
    auto icon = std::make_unique<WindowsTrayIcon>();
    _current = icon.get();
    return icon;
}

} // namespace korvanta
