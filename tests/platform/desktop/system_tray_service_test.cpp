// The tray icon without a display (QT_QPA_PLATFORM=offscreen): there is no
// tray to show it in, so it waits for one, but its one menu works as an
// object and is updated in place.
#include "platform/linux/system_tray_service.h"

#include "desktop/platform_error.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// Without a handler the line gets an empty function, and the fields not named here, such as the
// icon, keep their defaults. Updates are matched by the key, so the label may change freely.
TrayMenuEntry line(const QString &key, const QString &label, std::function<void()> onClick = {})
{
    return {.key = key, .label = label, .onClick = std::move(onClick)};
}

TrayMenuEntry separator(const QString &key)
{
    return {.key = key, .separator = true};
}

// Flattens the menu into strings, with "---" for a separator, so that one comparison checks the
// texts, their order and the number of items.
QStringList textsOf(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

TEST(SystemTrayService, MakesAnIconThatWaitsForATray)
{
    SystemTrayService service;
    std::unique_ptr<TrayIcon> icon = service.createIcon();
    ASSERT_TRUE(icon);
    icon->setVisible(true);
    // The cast is unchecked and relies on createIcon making a QtTrayIcon. The native icon stays
    // null even after setVisible(true), as that call only records the wish until there is a tray.
    EXPECT_EQ(static_cast<QtTrayIcon *>(icon.get())->nativeIcon(), nullptr)
        << "no panel here: the native icon waits until one appears";
}

TEST(QtTrayIcon, UpdatesItsOneMenuInPlace)
{
    QtTrayIcon icon;
    // Taken before the first setMenu and compared again after the second, to show that updates
    // fill this menu and do not replace it.
    QMenu *menu = icon.contextMenu();
    std::vector<QString> clicked;
    QImage glyph(32, 32, QImage::Format_ARGB32);
    glyph.fill(Qt::black);

    icon.setMenu(
        {line("title", "Korvanta — 1"),
         separator("separator:reminders"),
         {.key = "reminder:4", .label = "buy bread", .icon = glyph, .onClick = [&] { clicked.push_back("old"); }},
         separator("separator:commands"),
         line("quit", "Quit")});
    ASSERT_EQ(textsOf(menu), (QStringList{"Korvanta — 1", "---", "buy bread", "---", "Quit"}));
    // Index 2 is the reminder, after the title and a separator. A QPointer turns null when its
    // action is deleted, so the test can later tell a kept item from a destroyed one without
    // touching freed memory.
    QPointer<QAction> bread = menu->actions()[2];
    QPointer<QAction> quit = menu->actions()[4];
    EXPECT_FALSE(bread->icon().isNull());

    // The new reminder:9 comes before reminder:4, which moves from index 2 to 3, and Quit moves
    // from 4 to 5. The kept line also changes its label, loses its icon and gets another handler,
    // so each of these has to be updated on the existing action.
    icon.setMenu({line("title", "Korvanta — 2"), separator("separator:reminders"), line("reminder:9", "call mom"),
                  line("reminder:4", "overdue: buy bread", [&] { clicked.push_back("new"); }),
                  separator("separator:commands"), line("quit", "Quit")});
    EXPECT_EQ(icon.contextMenu(), menu) << "the same menu object for the icon's life";
    EXPECT_EQ(textsOf(menu), (QStringList{"Korvanta — 2", "---", "call mom", "overdue: buy bread", "---", "Quit"}));
    EXPECT_EQ(menu->actions()[3], bread.data()) << "a line that stays keeps its item";
    EXPECT_EQ(menu->actions()[5], quit.data());
    EXPECT_TRUE(bread->icon().isNull()) << "an icon taken away is removed";
    // Exactly one entry is expected: if the update added the new handler without dropping the
    // first one, "old" would be recorded as well.
    bread->trigger();
    EXPECT_EQ(clicked, std::vector<QString>{"new"}) << "a click does what the latest update said";

    // With no reminders left, both separators stay as given, side by side; the menu does not merge
    // them.
    icon.setMenu({line("title", "Korvanta"), separator("separator:reminders"), separator("separator:commands"),
                  line("quit", "Quit")});
    EXPECT_EQ(textsOf(menu), (QStringList{"Korvanta", "---", "---", "Quit"}));
    // Removed actions are deleted through a deferred delete event. No event loop runs here, so the
    // event is delivered by hand; without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bread.isNull()) << "removed lines go";
}

TEST(QtTrayIcon, LineRemovedByItsOwnClickFinishesTheClick)
{
    QtTrayIcon icon;
    bool stillThere = false;
    // The handler replaces the menu that holds its own line and then goes on to use its captures.
    // The action and the function it runs must therefore survive setMenu, or the assignment after
    // it would read freed memory. The count of 1 shows that the old line has left the menu at
    // once, although its action still exists.
    icon.setMenu({line("reminder:1", "done it", [&] {
        icon.setMenu({line("title", "Korvanta")});
        stillThere = icon.contextMenu()->actions().size() == 1;
    })});
    QPointer<QAction> action = icon.contextMenu()->actions().constFirst();
    action->trigger();
    EXPECT_TRUE(stillThere);
    EXPECT_FALSE(action.isNull()) << "deleted only once control is back in the event loop";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(action.isNull());
}

TEST(QtTrayIcon, AnOpenMenuStaysOpenThroughAnUpdate)
{
    QtTrayIcon icon;
    icon.setMenu({line("title", "Korvanta — 1"), line("reminder:1", "buy bread")});
    QMenu *menu = icon.contextMenu();
    // popup returns at once, whereas exec would block until the menu closed and the update below
    // could not run.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    icon.setMenu(
        {line("title", "Korvanta — 2"), line("reminder:1", "overdue: buy bread"), line("reminder:2", "call mom")});
    // Lets the event loop run, so that a close queued by the update would have happened before the
    // check.
    QTest::qWait(50);
    EXPECT_TRUE(menu->isVisible()) << "the half-minute refresh does not close the menu under the user";
    EXPECT_EQ(textsOf(menu), (QStringList{"Korvanta — 2", "overdue: buy bread", "call mom"}));
    menu->hide();
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The label goes into the entry, and the text is what the action must then hold.
struct MenuTextCase
{
    const char *name;
    QString label;
    QString text;
};

class QtTrayMenuText : public ::testing::TestWithParam<MenuTextCase>
{};

TEST_P(QtTrayMenuText, ShowsTheLabelAsWritten)
{
    QtTrayIcon icon;
    // Qt reads a single & in an action's text as the mark of a shortcut letter, so "R&D review"
    // has to be stored as "R&&D review" to show one &. A tab would split off a shortcut column, so
    // it becomes a space.
    icon.setMenu({line("reminder:1", GetParam().label)});
    EXPECT_EQ(icon.contextMenu()->actions().constFirst()->text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, QtTrayMenuText,
                         ::testing::Values(MenuTextCase{"ampersand_is_no_shortcut", "R&D review", "R&&D review"},
                                           MenuTextCase{"tab_stays_in_the_text", "pay\trent", "pay rent"},
                                           MenuTextCase{"plain", "Quit Korvanta", "Quit Korvanta"}),
                         [](const auto &info) { return std::string(info.param.name); });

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
    // A file that does not exist and one that exists but cannot be decoded end in the same
    // exception type. The valid image set before them must not throw.
    EXPECT_THROW(icon.setImage(dir.filePath(QStringLiteral("missing.png"))), PlatformError);
    EXPECT_THROW(icon.setImage(notAnImage), PlatformError);
    icon.setToolTip(QStringLiteral("Korvanta (3)"));
    icon.setVisible(true); // no tray to show it in: it waits
}

} // namespace
