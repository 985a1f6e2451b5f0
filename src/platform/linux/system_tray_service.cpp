#include "platform/linux/system_tray_service.h"

#include "desktop/platform_error.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace korvanta {

namespace {

bool hasWidgetApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QtTrayMenu::QtTrayMenu() : _menu(new QMenu) {}

QtTrayMenu::~QtTrayMenu()
{
    delete _menu.data();
}

int QtTrayMenu::addItem(const QString &label, std::function<void()> onClick)
{
    if (!_menu)
        return -1;
    QAction *action = _menu->addAction(label);
    QObject::connect(action, &QAction::triggered, action, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    _items.emplace_back(action);
    return int(_items.size()) - 1;
}

void QtTrayMenu::addSeparator()
{
    if (_menu)
        _menu->addSeparator();
}

void QtTrayMenu::setItemIcon(int item, const QImage &image)
{
    if (item < 0 || std::size_t(item) >= _items.size() || !_items[std::size_t(item)])
        return;
    _items[std::size_t(item)]->setIcon(QIcon(QPixmap::fromImage(image)));
}

QMenu *QtTrayMenu::menu() const
{
    return _menu.data();
}

QMenu *QtTrayMenu::release()
{
    QMenu *menu = _menu.data();
    _menu = nullptr;
    return menu;
}

QtTrayIcon::QtTrayIcon() : _icon(std::make_unique<QSystemTrayIcon>())
{
    QObject::connect(_icon.get(), &QSystemTrayIcon::activated, _icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Context clicks open the menu on their own; double and
                         // middle clicks mean nothing here.
                         if (reason == QSystemTrayIcon::Trigger && _onClick) {
                             const auto onClick = _onClick;
                             onClick();
                         }
                     });
}

QtTrayIcon::~QtTrayIcon()
{
    _icon->setContextMenu(nullptr);
    _icon.reset();
    delete _menu.data();
}

void QtTrayIcon::setImage(const QString &path)
{
    QPixmap pixmap;
    if (!pixmap.load(path))
        throw PlatformError(QStringLiteral("tray-image-unreadable"),
                            QStringLiteral("cannot load the tray image %1").arg(path));
    _icon->setIcon(QIcon(pixmap));
}

void QtTrayIcon::setToolTip(const QString &text)
{
    _icon->setToolTip(text);
}

void QtTrayIcon::setContextMenu(std::unique_ptr<TrayMenu> menu)
{
    QMenu *next = nullptr;
    if (menu) {
        auto *qtMenu = dynamic_cast<QtTrayMenu *>(menu.get());
        if (!qtMenu)
            throw PlatformError(QStringLiteral("tray-menu-foreign"),
                                QStringLiteral("the tray icon takes only menus made by its own tray service"));
        next = qtMenu->release();
    }
    _icon->setContextMenu(next);
    if (_menu)
        _menu->deleteLater();
    _menu = next;
}

void QtTrayIcon::setVisible(bool visible)
{
    _icon->setVisible(visible);
}

void QtTrayIcon::setOnClick(std::function<void()> onClick)
{
    _onClick = std::move(onClick);
}

QSystemTrayIcon *QtTrayIcon::nativeIcon() const
{
    return _icon.get();
}

QMenu *QtTrayIcon::contextMenu() const
{
    return _menu.data();
}

std::unique_ptr<TrayIcon> SystemTrayService::createIcon()
{
    if (!hasWidgetApplication() || !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<QtTrayIcon>();
}

std::unique_ptr<TrayMenu> SystemTrayService::createMenu()
{
    if (!hasWidgetApplication())
        return nullptr;
    return std::make_unique<QtTrayMenu>();
}

} // namespace korvanta
