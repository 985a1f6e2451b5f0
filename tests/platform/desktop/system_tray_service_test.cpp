// Tray icons and menus without a display (QT_QPA_PLATFORM=offscreen): there
// is no tray to show an icon in, but menus and icons work as objects.
#include "platform/linux/system_tray_service.h"

#include "desktop/platform_error.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

TEST(SystemTrayService, MakesNoIconWithoutATray)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    SystemTrayService service;
    EXPECT_EQ(service.createIcon(), nullptr);
}

TEST(SystemTrayService, BuildsMenusWhoseItemsRunTheirCallbacks)
{
    SystemTrayService service;
    std::unique_ptr<TrayMenu> menu = service.createMenu();
    ASSERT_TRUE(menu);
    std::vector<QString> clicked;
    EXPECT_EQ(menu->addItem(QStringLiteral("Korvanta — 2"), [&] { clicked.push_back("title"); }), 0);
    menu->addSeparator();
    menu->addSeparator();
    EXPECT_EQ(menu->addItem(QStringLiteral("Quit"), [&] { clicked.push_back("quit"); }), 1);
    EXPECT_EQ(menu->addItem(QStringLiteral("No callback"), {}), 2);

    QImage glyph(32, 32, QImage::Format_ARGB32);
    glyph.fill(Qt::black);
    menu->setItemIcon(1, glyph);
    menu->setItemIcon(3, glyph); // unknown: ignored
    menu->setItemIcon(-1, glyph);

    QMenu *qmenu = static_cast<QtTrayMenu *>(menu.get())->menu();
    const QList<QAction *> actions = qmenu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Korvanta — 2"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Quit"));
    EXPECT_TRUE(actions[0]->icon().isNull());
    EXPECT_FALSE(actions[3]->icon().isNull());

    actions[3]->trigger();
    actions[0]->trigger();
    actions[4]->trigger();
    EXPECT_EQ(clicked, (std::vector<QString>{"quit", "title"}));
}

TEST(QtTrayIcon, ReplacedMenuIsDeletedAfterTheClickThatReplacedIt)
{
    QtTrayIcon icon;
    auto first = std::make_unique<QtTrayMenu>();
    QPointer<QMenu> firstMenu = first->menu();
    bool replacedDuringClick = false;
    first->addItem(QStringLiteral("Rebuild"), [&] {
        auto second = std::make_unique<QtTrayMenu>();
        second->addItem(QStringLiteral("Rebuilt"), {});
        icon.setContextMenu(std::move(second));
        // The item whose click is running still exists.
        replacedDuringClick = firstMenu && !firstMenu->actions().isEmpty();
    });
    icon.setContextMenu(std::move(first));
    ASSERT_EQ(icon.contextMenu(), firstMenu.data());

    firstMenu->actions().constFirst()->trigger();
    EXPECT_TRUE(replacedDuringClick);
    ASSERT_NE(icon.contextMenu(), nullptr);
    EXPECT_EQ(icon.contextMenu()->actions().constFirst()->text(), QStringLiteral("Rebuilt"));
    EXPECT_EQ(icon.nativeIcon()->contextMenu(), icon.contextMenu());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstMenu.isNull());

    icon.setContextMenu(nullptr);
    EXPECT_EQ(icon.nativeIcon()->contextMenu(), nullptr);
}

TEST(QtTrayIcon, RefusesAMenuOfAnotherKind)
{
    struct ForeignMenu final : TrayMenu
    {
        int addItem(const QString &, std::function<void()>) override { return -1; }
        void addSeparator() override {}
        void setItemIcon(int, const QImage &) override {}
    };
    QtTrayIcon icon;
    auto kept = std::make_unique<QtTrayMenu>();
    QMenu *keptMenu = kept->menu();
    icon.setContextMenu(std::move(kept));
    EXPECT_THROW(icon.setContextMenu(std::make_unique<ForeignMenu>()), PlatformError);
    EXPECT_EQ(icon.contextMenu(), keptMenu);
}

TEST(QtTrayIcon, ReportsPrimaryClicksOnly)
{
    QtTrayIcon icon;
    int clicks = 0;
    icon.setOnClick([&] { ++clicks; });
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                              QSystemTrayIcon::Unknown})
        emit icon.nativeIcon()->activated(reason);
    EXPECT_EQ(clicks, 0);
    emit icon.nativeIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 1);
}

TEST(QtTrayIcon, LoadsItsImageOrThrows)
{
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(logo));
    const QString notAnImage = dir.filePath(QStringLiteral("logo-broken.png"));
    QFile broken(notAnImage);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QtTrayIcon icon;
    icon.setImage(logo);
    EXPECT_FALSE(icon.nativeIcon()->icon().isNull());
    EXPECT_THROW(icon.setImage(dir.filePath(QStringLiteral("missing.png"))), PlatformError);
    EXPECT_THROW(icon.setImage(notAnImage), PlatformError);
    EXPECT_FALSE(icon.nativeIcon()->icon().isNull()); // the loaded image stays
    icon.setToolTip(QStringLiteral("Korvanta (3)"));
    EXPECT_EQ(icon.nativeIcon()->toolTip(), QStringLiteral("Korvanta (3)"));
    icon.setVisible(true); // no tray to show it in: nothing happens
}

} // namespace
