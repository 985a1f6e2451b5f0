// The desktop bridge over recording services: menu texts and their
// fallbacks, click routing, glyphs per light/dark mode, notification
// responses, a tray held back until the window is drawn, and a desktop
// without a tray or a notification server.
#include "desktop/desktop_bridge.h"

#include "desktop_doubles.h"
#include "support/await_task.h"

#include <QFontDatabase>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

class FixedScheme final : public ColorSchemeSource
{
public:
    bool prefersDark() const override { return dark; }
    void setOnChanged(std::function<void()>) override {}
    bool dark = false;
};

const QString iconFont =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

} // namespace

TEST(DesktopBridge, MenuTextsFallBackWhenLabelsAreMissing)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell, {.onCheckForUpdates = [] {}});

    bridge.updateMenuBar(1, {{.id = 4, .title = "Call Anna", .detail = "today at 09:00", .isOverdue = true}}, {});

    EXPECT_EQ(desktop.tray->state->toolTip, QStringLiteral("Korvanta (1)"));
    EXPECT_EQ(desktop.tray->state->menu->labels(),
              (QStringList{"Korvanta — 1", "Быстрое напоминание…", "---", "Overdue: Call Anna (today at 09:00)", "---",
                           "Настройки", "Проверить обновления…", "Выйти"}));
}

TEST(DesktopBridge, EmptyMoreLabelAddsNoItemAndZeroCountShowsTheTitleAlone)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell);
    bridge.updateMenuBar(0, {}, {{"appTitle", "Korvanta"}, {"more", ""}});
    EXPECT_EQ(desktop.tray->state->toolTip, QStringLiteral("Korvanta"));
    EXPECT_EQ(desktop.tray->state->menu->labels().mid(0, 4),
              (QStringList{"Korvanta", "Быстрое напоминание…", "---", "---"}));
}

TEST(DesktopBridge, MenuLinesKeepTheirIdentityAcrossUpdates)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell, {.onCheckForUpdates = [] {}});
    bridge.updateMenuBar(1, {{.id = 4, .title = "Call Anna", .detail = "today at 09:00"}}, {{"more", ""}});
    const auto keys = [&] {
        QStringList out;
        for (const RecordedItem &item : desktop.tray->state->menu->items)
            out.append(item.key);
        return out;
    };
    const QStringList first = keys();
    bridge.updateMenuBar(2,
                         {{.id = 4, .title = "Call Anna", .detail = "today at 09:00", .isOverdue = true},
                          {.id = 9, .title = "Buy bread", .detail = "today at 18:00"}},
                         {{"more", "1 more"}});
    const QStringList second = keys();
    EXPECT_EQ(first.indexOf("reminder:4"), 3);
    EXPECT_EQ(second.mid(0, 5), (QStringList{"title", "quickAdd", "separator:reminders", "reminder:4", "reminder:9"}));
    EXPECT_EQ(second.mid(5), (QStringList{"more", "separator:commands", "settings", "checkUpdates", "quit"}));
    EXPECT_EQ(desktop.tray->state->menuUpdates, 2) << "one menu, updated";
}

TEST(DesktopBridge, ALineOfASeriesCarriesTheRepeatGlyphInItsText)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell);
    bridge.updateMenuBar(
        3,
        {{.id = 4, .title = "Pills", .detail = "today at 08:00", .isRecurring = true},
         {.id = 5, .title = "Stand-up", .detail = "today at 07:00", .isOverdue = true, .isRecurring = true},
         {.id = 9, .title = "Buy bread", .detail = "today at 18:00"}},
        {{"overdue", "Overdue"}});
    EXPECT_EQ(desktop.tray->state->menu->labels().mid(3, 3),
              (QStringList{QStringLiteral("Pills (today at 08:00) \u21BB"),
                           QStringLiteral("Overdue: Stand-up (today at 07:00) \u21BB"),
                           QStringLiteral("Buy bread (today at 18:00)")}));
}

TEST(DesktopBridge, MenuHasNoUpdateLineWithoutAnUpdateCommand)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell);
    bridge.updateMenuBar(0, {}, {});
    for (const RecordedItem &item : desktop.tray->state->menu->items)
        EXPECT_NE(item.key, "checkUpdates");
    ASSERT_FALSE(desktop.tray->state->menu->items.isEmpty());
    EXPECT_EQ(desktop.tray->state->menu->items.last().key, "quit");
}

struct TitleCase
{
    const char *name;
    QString title;
    QString shown;
};

class TrayMenuTitle : public ::testing::TestWithParam<TitleCase>
{};

TEST_P(TrayMenuTitle, ShowsOneCleanShortLine)
{
    EXPECT_EQ(trayMenuTitle(GetParam().title), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrayMenuTitle,
    ::testing::Values(
        TitleCase{"plain", "R&D review", "R&D review"},
        TitleCase{"tab_and_newlines", "pay\trent\n\nnow", "pay rent now"},
        TitleCase{"direction_override", QString::fromUtf8("call \u202Emom\u202C"), "call mom"},
        TitleCase{"isolates_and_marks", QString::fromUtf8("a\u2067b\u2069\u200Fc"), "abc"},
        TitleCase{"control_characters", QString::fromUtf8("bell\x07 \x1b[2Jclear"), "bell [2Jclear"},
        TitleCase{"emoji_sequence_kept", QString::fromUtf8("👩\u200D💻 code"), QString::fromUtf8("👩\u200D💻 code")},
        TitleCase{"long_title_shortened", QString(400, u'x'), QString(trayTitleLength - 1, u'x') + QStringLiteral("…")},
        TitleCase{"exactly_the_limit", QString(trayTitleLength, u'y'), QString(trayTitleLength, u'y')}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

TEST(DesktopBridge, TrayIsMadeOncePerProcessAndShowsTheLogo)
{
    RecordingDesktop desktop;
    DesktopBridge startUp(*desktop.shell);
    desktop.tray->state->created = false;
    DesktopBridge controllers(*desktop.shell);
    EXPECT_FALSE(desktop.tray->state->created) << "the second bridge shares the first one's icon";
    EXPECT_TRUE(desktop.tray->state->visible);
    EXPECT_EQ(desktop.tray->state->imagePath, QStringLiteral("/logo.png"));
    EXPECT_EQ(desktop.tray->state->toolTip, QStringLiteral("Korvanta"));
}

TEST(DesktopBridge, AHeldTrayComesUpOnceReleasedWithTheNextMenu)
{
    RecordingDesktop desktop;
    desktop.shell->holdTray();
    DesktopBridge startUp(*desktop.shell);
    DesktopBridge controllers(*desktop.shell);
    controllers.updateMenuBar(2, {}, {});
    EXPECT_FALSE(desktop.tray->state->created) << "no bridge sets a held tray up";
    EXPECT_EQ(desktop.tray->state->menuUpdates, 0) << "no glyphs drawn for a menu nobody sees";

    EXPECT_TRUE(desktop.shell->releaseTray());
    EXPECT_TRUE(desktop.tray->state->created);
    EXPECT_TRUE(desktop.tray->state->visible);
    EXPECT_EQ(desktop.tray->state->imagePath, QStringLiteral("/logo.png"));
    controllers.updateMenuBar(2, {}, {});
    EXPECT_EQ(desktop.tray->state->toolTip, QStringLiteral("Korvanta (2)"));
    EXPECT_EQ(desktop.tray->state->menuUpdates, 1);

    desktop.tray->state->created = false;
    EXPECT_FALSE(desktop.shell->releaseTray()) << "a second release sets nothing up again";
    EXPECT_FALSE(desktop.tray->state->created);
}

TEST(DesktopBridge, ATrayNeverHeldIsNotSetUpAgainByARelease)
{
    RecordingDesktop desktop;
    DesktopBridge startUp(*desktop.shell);
    desktop.tray->state->created = false;
    EXPECT_FALSE(desktop.shell->releaseTray());
    EXPECT_FALSE(desktop.tray->state->created);
}

TEST(DesktopBridge, WithoutATrayMenuUpdatesDoNothing)
{
    RecordingDesktop desktop;
    desktop.tray->available = false;
    DesktopBridge bridge(*desktop.shell);
    bridge.updateMenuBar(3, {}, {});
    EXPECT_EQ(desktop.tray->state->menuUpdates, 0);
}

TEST(DesktopBridge, QuickAddFocusesTheComposerEvenWithoutAWindow)
{
    RecordingDesktop desktop;
    int focusRequests = 0;
    DesktopBridge bridge(*desktop.shell, {.onFocusComposer = [&] { ++focusRequests; }});
    bridge.updateMenuBar(0, {}, {});
    desktop.tray->state->menu->items[1].onClick();
    EXPECT_EQ(focusRequests, 1);
}

TEST(DesktopBridge, TrayClickShowsTheFirstWindowWhenNoneHasFocus)
{
    RecordingDesktop desktop;
    auto window = std::make_shared<RecordingWindow>();
    desktop.windows->all = {window};
    DesktopBridge bridge(*desktop.shell);
    desktop.tray->state->onClick();
    EXPECT_EQ(window->calls, (QStringList{"show", "focus"}));
    EXPECT_EQ(desktop.shell->mainWindow(), window);
}

TEST(DesktopBridge, GlyphsAreDrawnPerModeAndCached)
{
    ASSERT_GE(QFontDatabase::addApplicationFont(iconFont), 0) << "the icon font is installed";
    auto scheme = std::make_shared<FixedScheme>();
    RecordingDesktop desktop;
    DesktopShell shell({.tray = desktop.tray, .colorScheme = scheme, .exitProcess = [](int) {}});
    DesktopBridge bridge(shell);

    const QImage light = bridge._trayGlyph(TrayGlyph::gear);
    scheme->dark = true;
    const QImage dark = bridge._trayGlyph(TrayGlyph::gear);

    ASSERT_EQ(light.size(), QSize(32, 32));
    const auto pixelsOf = [](const QImage &image, QRgb colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return count;
    };
    EXPECT_GT(pixelsOf(light, 0xFF1F1F1F), 20) << "drawn in the light mode's colour";
    EXPECT_GT(pixelsOf(dark, 0xFFF2F2F2), 20) << "drawn in the dark mode's colour";
    EXPECT_EQ(bridge._trayGlyph(TrayGlyph::gear).cacheKey(), dark.cacheKey());
    scheme->dark = false;
    EXPECT_EQ(bridge._trayGlyph(TrayGlyph::gear).cacheKey(), light.cacheKey()) << "both modes stay cached";

    bridge.updateMenuBar(0, {}, {});
    EXPECT_TRUE(desktop.tray->state->menu->items[0].hasIcon);
}

TEST(DesktopBridge, WithoutTheIconFontTheMenuGoesWithoutGlyphsRatherThanWithBoxes)
{
    RecordingDesktop desktop;
    DesktopShell shell(
        {.tray = desktop.tray, .glyphFontFamily = QStringLiteral("No Such Icon Font"), .exitProcess = [](int) {}});
    DesktopBridge bridge(shell);
    EXPECT_TRUE(bridge._trayGlyph(TrayGlyph::gear).isNull()) << "a stand-in font drew the glyph";
    bridge.updateMenuBar(0, {}, {});
    ASSERT_FALSE(desktop.tray->state->menu->items.isEmpty());
    for (const RecordedItem &item : desktop.tray->state->menu->items)
        EXPECT_FALSE(item.hasIcon) << item.key.toStdString();
}

struct ResponseCase
{
    const char *name;
    std::optional<QString> actionId;
    QString payload;
    std::optional<std::pair<qint64, QString>> action;
    std::optional<qint64> opened;
    bool windowShown;
};

class DesktopBridgeResponse : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P(DesktopBridgeResponse, IsRoutedByPayloadAndAction)
{
    const ResponseCase &c = GetParam();
    RecordingDesktop desktop;
    auto window = std::make_shared<RecordingWindow>();
    desktop.windows->current = window;
    std::optional<std::pair<qint64, QString>> action;
    std::optional<qint64> opened;
    DesktopBridge bridge(*desktop.shell, {.onReminderAction =
                                              [&](qint64 id, const QString &a) {
                                                  action = {id, a};
                                              },
                                          .onOpenReminder = [&](qint64 id) { opened = id; }});
    ASSERT_TRUE(await(bridge.requestNotificationPermission()));

    desktop.notifications->handler({c.actionId, c.payload});

    EXPECT_EQ(action, c.action);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(!window->calls.isEmpty(), c.windowShown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopBridgeResponse,
    ::testing::Values(ResponseCase{"button", QStringLiteral("ACTION_SNOOZE_1H"), "42",
                                   std::pair{42, QStringLiteral("ACTION_SNOOZE_1H")}, std::nullopt, false},
                      ResponseCase{"body_click", std::nullopt, "42", std::nullopt, 42, true},
                      ResponseCase{"empty_action_is_a_body_click", QString(), "42", std::nullopt, 42, true},
                      ResponseCase{"payload_not_a_number", QStringLiteral("ACTION_DONE"), "abc", std::nullopt,
                                   std::nullopt, true},
                      ResponseCase{"payload_with_a_fraction", QStringLiteral("ACTION_DONE"), "4.5", std::nullopt,
                                   std::nullopt, true}),
    [](const ::testing::TestParamInfo<ResponseCase> &info) { return std::string(info.param.name); });

TEST(DesktopBridge, SubtitleStandsAboveTheBodyAndLabelsApplyToLaterNotifications)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell);
    await(bridge.showNotification(1, "t", "body", QStringLiteral(" "), true));
    bridge.updateActionLabels("Готово", "+10 мин", "+1 час");
    await(bridge.showNotification(2, "t", "body", QString(), false));

    const auto &shown = desktop.notifications->shown;
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].body, QStringLiteral(" \nbody")) << "only the empty subtitle is skipped";
    EXPECT_EQ(shown[0].buttons[0].label, QStringLiteral("Done"));
    EXPECT_EQ(shown[1].body, QStringLiteral("body"));
    EXPECT_EQ(shown[1].buttons[0].label, QStringLiteral("Готово"));
    EXPECT_EQ(shown[1].buttons[1].actionId, QStringLiteral("ACTION_SNOOZE_10M"));
    EXPECT_FALSE(shown[1].playSound);
    EXPECT_EQ(desktop.notifications->initialiseCalls, 1) << "initialised once";
}

TEST(DesktopBridge, AServiceThatCannotShowIsLoggedAndRetriedNextTime)
{
    RecordingDesktop desktop;
    desktop.notifications->ready = false;
    DesktopBridge bridge(*desktop.shell);
    EXPECT_FALSE(await(bridge.showNotification(1, "t", "b", std::nullopt, true))) << "logged, not thrown";
    await(bridge.dismissNotification(1)); // silent
    EXPECT_FALSE(bridge.notificationsReady());

    desktop.notifications->ready = true;
    EXPECT_TRUE(await(bridge.showNotification(2, "t", "b", std::nullopt, true))) << "the caller learns it was shown";
    EXPECT_TRUE(bridge.notificationsReady());
    EXPECT_EQ(desktop.notifications->shown.size(), 1);
    EXPECT_EQ(desktop.notifications->initialiseCalls, 2) << "a dismissal does not initialise";
}

// Where notifications show without buttons (Windows tray balloons), the
// buttons of each one on screen are lines of the tray menu under its
// reminder, for as long as it is shown.
TEST(DesktopBridge, ButtonsOfNotificationsWithoutThemStandInTheTrayMenu)
{
    RecordingDesktop desktop;
    desktop.notifications->balloons = true;
    QList<std::pair<qint64, QString>> actions;
    DesktopBridge bridge(*desktop.shell, {.onReminderAction = [&](qint64 id, const QString &action) {
        actions.append({id, action});
    }});
    const QList<DesktopMenuBarItem> items = {{.id = 4, .title = "Call Anna", .detail = "today at 09:00"},
                                             {.id = 5, .title = "Tea", .detail = "today at 10:00"}};
    bridge.updateMenuBar(2, items, {{"more", ""}});
    bridge.updateActionLabels("Готово", "+10 мин", "+1 час");
    ASSERT_TRUE(await(bridge.showNotification(4, "Call Anna", "now", std::nullopt, true)));

    const QStringList labels = desktop.tray->state->menu->labels();
    const qsizetype line = labels.indexOf(QStringLiteral("Call Anna (today at 09:00)"));
    ASSERT_GE(line, 0) << labels.join(u'|').toStdString();
    EXPECT_EQ(labels.mid(line + 1, 4),
              (QStringList{"    Готово", "    +10 мин", "    +1 час", "Tea (today at 10:00)"}));

    for (const RecordedItem &item : desktop.tray->state->menu->items) {
        if (item.key == QStringLiteral("reminder:4:ACTION_DONE"))
            item.onClick();
    }
    EXPECT_EQ(actions, (QList<std::pair<qint64, QString>>{{4, QStringLiteral("ACTION_DONE")}}));

    await(bridge.dismissNotification(4));
    EXPECT_FALSE(desktop.tray->state->menu->labels().contains(QStringLiteral("    Готово")));
}

TEST(DesktopBridge, NotificationsWithButtonsLeaveTheTrayMenuAlone)
{
    RecordingDesktop desktop;
    DesktopBridge bridge(*desktop.shell);
    bridge.updateMenuBar(1, {{.id = 4, .title = "Call Anna", .detail = "today at 09:00"}}, {{"more", ""}});
    const QStringList before = desktop.tray->state->menu->labels();
    ASSERT_TRUE(await(bridge.showNotification(4, "Call Anna", "now", std::nullopt, true)));
    EXPECT_EQ(desktop.tray->state->menu->labels(), before);
}
