// The home screen's own state over a real store and controller: the search
// filter, the status line, Escape, typing forward into the composer, and
// reveal requests from the tray and notifications.
#include "app/screen/home_screen_model.h"

#include "app/app_controller.h"
#include "running_controller.h"
#include "support/temp_store.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;
using namespace std::chrono_literals;

namespace {

// 15 December 2026, 08:00 UTC; the test programs run in UTC.
const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 midnightTonight = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;

class HomeScreen : public RunningControllerTest
{
protected:
    void SetUp() override { time.now = startOfTest; }

    /// Starts the controller and the screen on a store that `prepare` filled.
    void start(const std::function<void(ReminderDatabase &)> &prepare = {})
    {
        startController(feedback, prepare);
        screen = std::make_unique<HomeScreenModel>(app.get(), time.clock());
    }

    void TearDown() override
    {
        screen.reset();
        stopController();
    }

    UiFeedback feedback{UiFeedback::Options{}};
    std::unique_ptr<HomeScreenModel> screen;
};

QStringList texts(const ReminderFilterModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(ReminderListModel::TextRole).toString();
    return out;
}

} // namespace

TEST_F(HomeScreen, SearchFindsByTextOrOriginIgnoringCaseWhileTabCountsStayFull)
{
    start([this](ReminderDatabase &db) {
        db.createReminder(startOfTest + 60 * minute, QStringLiteral("Buy milk"));
        const Reminder fromBot = db.createReminder(startOfTest + 90 * minute, QStringLiteral("Pay rent"));
        db.createReminder(startOfTest + 120 * minute, QStringLiteral("Reply to Mailbox owner"));
        db.close();
        execSql(storePath(), QStringLiteral("UPDATE reminders SET origin = 'Mail bot' WHERE id = %1").arg(fromBot.id));
    });

    screen->setSearchText(QStringLiteral("  MAIL "));

    EXPECT_EQ(texts(*screen->activeList()), (QStringList{"Pay rent", "Reply to Mailbox owner"}));
    EXPECT_EQ(screen->strings().value("activeTab").toString(), QStringLiteral("Active (3)"));

    screen->setSearchText(QStringLiteral("   "));
    EXPECT_EQ(screen->activeList()->rowCount(), 3);
}

TEST_F(HomeScreen, StatusLineCountsOverdueTodayAndLaterAroundNowAndMidnight)
{
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest, QStringLiteral("due exactly now"));
        db.createReminder(startOfTest - minute, QStringLiteral("a minute late"));
        db.createReminder(startOfTest + 25 * minute, QStringLiteral("later today"));
        db.createReminder(midnightTonight - 1, QStringLiteral("last moment of today"));
        db.createReminder(midnightTonight, QStringLiteral("midnight tonight"));
    });

    EXPECT_EQ(screen->overdueCount(), 2);
    EXPECT_EQ(screen->todayCount(), 2);
    EXPECT_EQ(screen->laterCount(), 1);
    EXPECT_EQ(screen->statusTooltip(), QStringLiteral("2 overdue\n2 today\n1 later\nnext in 25 min"));

    // Time moves on; the periodic refresh re-counts.
    time.now = startOfTest + 30 * minute;
    screen->refresh();
    EXPECT_EQ(screen->overdueCount(), 3);
}

TEST_F(HomeScreen, RefreshesOnlyWhileItsWindowIsShown)
{
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + 25 * minute, QStringLiteral("tea")); });
    screen->setRefreshPeriod(40ms);
    QSignalSpy refreshed(screen.get(), &HomeScreenModel::refreshed);

    // Started in the background: no window at all.
    time.now += 10 * minute;
    QTest::qWait(200);
    EXPECT_EQ(refreshed.count(), 0) << "a screen nobody sees does no work";

    QQuickWindow window;
    window.resize(200, 100);
    screen->attachWindow(&window);
    QTest::qWait(200);
    EXPECT_FALSE(screen->shown());
    EXPECT_EQ(refreshed.count(), 0) << "nor does one whose window is hidden";
    EXPECT_EQ(screen->statusTooltip(), QStringLiteral("1 today\nnext in 25 min"));

    window.show();
    EXPECT_TRUE(screen->shown());
    EXPECT_EQ(refreshed.count(), 1) << "shown again, it catches up before its first frame";
    EXPECT_EQ(screen->statusTooltip(), QStringLiteral("1 today\nnext in 15 min"));
    time.now += minute;
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 3; }, 2000)) << "shown, it follows the clock";
    EXPECT_EQ(screen->statusTooltip(), QStringLiteral("1 today\nnext in 14 min"));

    window.hide();
    const int whileShown = refreshed.count();
    QTest::qWait(200);
    EXPECT_EQ(refreshed.count(), whileShown) << "hidden in the tray, it sleeps again";
}

TEST_F(HomeScreen, StatusTooltipSaysAllClearWithNothingToCount)
{
    start();
    EXPECT_EQ(screen->statusTooltip(), QStringLiteral("All clear"));
    EXPECT_EQ(screen->overdueCount() + screen->todayCount() + screen->laterCount(), 0);
}

TEST_F(HomeScreen, EscapeStepsBackOneThingAtATime)
{
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + minute, QStringLiteral("x")); });
    const qint64 id = app->activeModel()->reminders().value(0).id;

    screen->setComposerOpen(true);
    screen->openSearch();
    screen->setExpandedCardId(id);
    screen->setComposerText(QStringLiteral("draft"));

    ASSERT_TRUE(screen->goBack());
    EXPECT_FALSE(screen->composerOpen());
    EXPECT_TRUE(screen->searchOpen());

    ASSERT_TRUE(screen->goBack());
    EXPECT_FALSE(screen->searchOpen());
    EXPECT_EQ(screen->expandedCardId(), id);

    ASSERT_TRUE(screen->goBack());
    EXPECT_EQ(screen->expandedCardId(), 0);

    ASSERT_TRUE(screen->goBack());
    EXPECT_EQ(screen->composerText(), QString());

    // Nothing left to undo on the active tab: Escape is not ours.
    EXPECT_FALSE(screen->goBack());

    screen->selectTab(QStringLiteral("completed"));
    ASSERT_TRUE(screen->goBack());
    EXPECT_EQ(screen->tabName(), QStringLiteral("active"));
}

TEST_F(HomeScreen, RevealSelectsTheListHoldingTheReminderAndAsksForAScroll)
{
    qint64 noteId = 0;
    qint64 doneId = 0;
    qint64 trashedId = 0;
    start([&](ReminderDatabase &db) {
        noteId = db.createReminder(startOfTest + minute, QStringLiteral("note")).id;
        doneId = db.createReminder(startOfTest + minute, QStringLiteral("done")).id;
        trashedId = db.createReminder(startOfTest + minute, QStringLiteral("trashed")).id;
        db.setStatus(noteId, ReminderStatus::note);
        db.setStatus(doneId, ReminderStatus::done);
        db.setStatus(trashedId, ReminderStatus::cancelled);
    });
    QSignalSpy scrolls(screen.get(), &HomeScreenModel::scrollToReminderRequested);

    const struct
    {
        qint64 id;
        const char *tab;
    } cases[] = {{trashedId, "trash"}, {noteId, "active"}, {doneId, "completed"}};
    for (const auto &c : cases) {
        screen->setSearchText(QStringLiteral("zzz"));
        scrolls.clear();
        screen->revealReminder(c.id);
        EXPECT_EQ(screen->tabName(), QString::fromLatin1(c.tab));
        EXPECT_EQ(screen->expandedCardId(), c.id);
        EXPECT_EQ(screen->searchText(), QString()) << "the search would hide the revealed card";
        ASSERT_EQ(scrolls.count(), 1);
        EXPECT_EQ(scrolls.at(0).at(0).toLongLong(), c.id);
        EXPECT_EQ(scrolls.at(0).at(1).toInt(), screen->revealToken());
        EXPECT_FALSE(scrolls.at(0).at(2).toBool()) << "a reveal scrolls the card to its reading place";
    }
}

TEST_F(HomeScreen, RevealOfAnUnknownReminderChangesNothing)
{
    start();
    screen->selectTab(QStringLiteral("completed"));
    screen->setSearchText(QStringLiteral("kept"));
    const int token = screen->revealToken();

    screen->revealReminder(4242);

    EXPECT_EQ(screen->tabName(), QStringLiteral("completed"));
    EXPECT_EQ(screen->searchText(), QStringLiteral("kept"));
    EXPECT_EQ(screen->revealToken(), token);
}

TEST_F(HomeScreen, ARevealBeforeTheFirstFrameWaitsForIt)
{
    qint64 id = 0;
    start([&](ReminderDatabase &db) {
        id = db.createReminder(startOfTest + minute, QStringLiteral("done")).id;
        db.setStatus(id, ReminderStatus::done);
    });
    app->_handleOpenReminder(id);
    EXPECT_EQ(screen->tabName(), QStringLiteral("active"));

    screen->markReady();
    EXPECT_EQ(screen->tabName(), QStringLiteral("completed"));
    EXPECT_EQ(screen->expandedCardId(), id);
}

TEST_F(HomeScreen, ComposerHeightIsIgnoredWhileOpenAndBelowHalfAPixel)
{
    start();
    screen->reportComposerHeight(60.4);
    EXPECT_EQ(screen->composerHeight(), 60);
    screen->reportComposerHeight(84);
    EXPECT_EQ(screen->composerHeight(), 84);
    screen->setComposerOpen(true);
    screen->reportComposerHeight(400);
    EXPECT_EQ(screen->composerHeight(), 84);
}

// --- keys ---------------------------------------------------------------

class HomeScreenKeys : public HomeScreen
{
protected:
    void SetUp() override
    {
        HomeScreen::SetUp();
        start();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { width: 200; height: 100\n"
                          "  property alias field: field\n  TextInput { id: field; width: 100; height: 20 } }",
                          QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        screen->attachWindow(&window);
    }

    /// Presses and releases a key as the window would deliver it.
    bool press(int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, mods, text, repeat);
        return QCoreApplication::sendEvent(&window, &event) && event.isAccepted() && screenTook;
    }

    bool type(const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, 0, mods, text);
        const bool taken = screen->handleKeyEvent(&down);
        QKeyEvent up(QEvent::KeyRelease, 0, mods, text);
        screen->handleKeyEvent(&up);
        return taken;
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    bool screenTook = true;
};

TEST_F(HomeScreenKeys, LettersTypedOutsideAnyFieldLandInTheComposerInOrder)
{
    QSignalSpy focus(screen.get(), &HomeScreenModel::focusComposerRequested);

    EXPECT_TRUE(type(QStringLiteral("h")));
    EXPECT_TRUE(screen->typingForward());
    // The second letter comes before the composer has the focus.
    EXPECT_TRUE(type(QStringLiteral("é")));
    settle();

    EXPECT_EQ(screen->composerText(), QStringLiteral("hé"));
    EXPECT_EQ(focus.count(), 1);
    EXPECT_FALSE(screen->typingForward());
}

TEST_F(HomeScreenKeys, KeysThatAreNotTextOrCarryModifiersAreLeftAlone)
{
    const struct
    {
        const char *why;
        QString text;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {"space", QStringLiteral(" "), Qt::NoModifier},
        {"control character", QStringLiteral("\x01"), Qt::NoModifier},
        {"delete", QString(QChar(0x7F)), Qt::NoModifier},
        {"private use", QString(QChar(0xE000)), Qt::NoModifier},
        {"private use end", QString(QChar(0xF8FF)), Qt::NoModifier},
        {"ctrl", QStringLiteral("a"), Qt::ControlModifier},
        {"alt", QStringLiteral("a"), Qt::AltModifier},
        {"meta", QStringLiteral("a"), Qt::MetaModifier},
        {"no text", QString(), Qt::NoModifier},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(type(c.text, c.mods)) << c.why;
        EXPECT_EQ(screen->composerText(), QString()) << c.why;
    }
}

TEST_F(HomeScreenKeys, ATextFieldWithFocusKeepsItsLetters)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *field = root->property("field").value<QQuickItem *>();
    field->forceActiveFocus();
    ASSERT_EQ(window.activeFocusItem(), field);

    EXPECT_FALSE(type(QStringLiteral("x")));
    EXPECT_EQ(screen->composerText(), QString());
}

TEST_F(HomeScreenKeys, WithAMenuOrDialogOpenEscapeAndLettersDoNotReachTheScreen)
{
    screen->selectTab(QStringLiteral("completed"));
    screen->setOverlayOpen(true);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(screen->handleKeyEvent(&escape));
    EXPECT_FALSE(type(QStringLiteral("a")));
    EXPECT_EQ(screen->tabName(), QStringLiteral("completed"));
}

TEST_F(HomeScreenKeys, RepeatsAndTheReleaseOfATakenKeyAreSwallowed)
{
    screen->selectTab(QStringLiteral("completed"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), false);
    ASSERT_TRUE(screen->handleKeyEvent(&down));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(screen->handleKeyEvent(&repeat));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(screen->handleKeyEvent(&up));
    // A release of a key the screen never took belongs to someone else.
    EXPECT_FALSE(screen->handleKeyEvent(&up));
}

TEST_F(HomeScreenKeys, ShortcutsOpenTheComposerToggleTheSearchAndOpenSettings)
{
    QSignalSpy composer(screen.get(), &HomeScreenModel::openComposerRequested);
    QSignalSpy settings(app.get(), &KorvantaAppState::openSettingsRequested);

    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::MetaModifier}) {
        QKeyEvent n(QEvent::KeyPress, Qt::Key_N, mod, QStringLiteral("\x0e"));
        EXPECT_TRUE(screen->handleKeyEvent(&n));
        QKeyEvent f(QEvent::KeyPress, Qt::Key_F, mod);
        EXPECT_TRUE(screen->handleKeyEvent(&f));
        EXPECT_TRUE(screen->searchOpen());
        EXPECT_TRUE(screen->handleKeyEvent(&f));
        EXPECT_FALSE(screen->searchOpen());
        QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, mod);
        EXPECT_TRUE(screen->handleKeyEvent(&comma));
    }
    EXPECT_EQ(composer.count(), 2);
    EXPECT_EQ(settings.count(), 2);
}

TEST_F(HomeScreen, ANewToastReplacesTheOldAndKeepsItsOwnTime)
{
    start();
    screen->showToast(QStringLiteral("\ue5ca"), QStringLiteral("Done!"), QStringLiteral("success"));
    const int first = screen->toast().value("seq").toInt();
    QTest::qWait(HomeScreenModel::toastMs - 700);

    screen->showToast(QStringLiteral("\ue872"), QStringLiteral("Moved to trash"), QStringLiteral("danger"));
    EXPECT_EQ(screen->toast().value("seq").toInt(), first + 1);
    EXPECT_EQ(screen->toast().value("text").toString(), QStringLiteral("Moved to trash"));

    // The first toast's time is up; the second stays its full time.
    QTest::qWait(900);
    EXPECT_FALSE(screen->toast().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(screen->toast().isEmpty(), 2000);
}
