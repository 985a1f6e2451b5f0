// The whole home screen drawn in a window over a real store and controller:
// what floats over the list keeps its place while the composer closes.
#include "home_screen_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

class HomeScreenFrame : public HomeScreenWindow
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            show([](ReminderDatabase &db) { db.createReminder(startOfTest + 3'600'000, QStringLiteral("Call mom")); }));
    }
};

} // namespace

TEST_F(HomeScreenFrame, ClosingTheComposerLeavesTheSwitcherAndTheListSpaceInPlace)
{
    QQuickItem *switcher = item("switcherSlot");
    QQuickItem *list = item("reminderList");
    QQuickItem *card = item("composer");
    ASSERT_TRUE(switcher && list && card);

    // At rest with the closed composer's own height reported.
    ASSERT_TRUE(drawUntil([&] { return qAbs(screen->composerHeight() - card->height()) < 0.5; }));
    // Still for ten frames: the switcher has reached its place.
    qreal lastY = -1;
    int stillFrames = 0;
    ASSERT_TRUE(drawUntil([&] { return stillFrames >= 10; },
                          [&] { stillFrames = std::exchange(lastY, switcher->y()) == lastY ? stillFrames + 1 : 0; }));
    const qreal restingY = switcher->y();
    const qreal restingSpace = list->property("bottomSpace").toReal();
    const qreal closedHeight = card->height();

    composer->openDraft();
    ASSERT_TRUE(drawUntil([&] { return card->height() > 500 && !card->property("closing").toBool(); }));
    const qreal openHeight = card->height();

    // Every frame of the close, and the frames after it.
    QList<qreal> ys, spaces, heights;
    composer->closeDraft();
    const bool closed = drawUntil([&] { return qAbs(card->height() - closedHeight) < 0.5 && heights.size() > 40; },
                                  [&] {
                                      ys << switcher->y();
                                      spaces << list->property("bottomSpace").toReal();
                                      heights << card->height();
                                  });
    ASSERT_TRUE(closed) << "the composer did not close; height " << card->height();

    // The close was drawn in between, not in one step.
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(),
                            [&](qreal h) { return h < openHeight - 10 && h > closedHeight + 10; }));
    for (int i = 0; i < ys.size(); ++i) {
        EXPECT_DOUBLE_EQ(ys[i], restingY) << "frame " << i << " of the close, composer height " << heights[i];
        EXPECT_DOUBLE_EQ(spaces[i], restingSpace) << "frame " << i << " of the close";
    }
    EXPECT_DOUBLE_EQ(screen->composerHeight(), closedHeight);
}

// What floats over the list is drawn from pictures of itself, which are
// sharp only on whole pixels; the composer is drawn directly while the frame
// moves and resizes it, rather than pictured anew at every size.
TEST_F(HomeScreenFrame, FloatingControlsArePicturedOnWholePixelsAndTheComposerDirectlyWhileItMoves)
{
    QQuickItem *card = item("composer");
    ASSERT_TRUE(card);
    const auto pictured = [&](const char *name) {
        QQuickItem *control = item(name);
        return control && control->property("fromPicture").toBool();
    };
    const auto picturesAt = [&](const QString &when) {
        for (const char *name : {"composerPicture", "switcherPicture", "toolbarPicture"}) {
            QQuickItem *picture = item(name)->findChild<QQuickItem *>(QStringLiteral("picture"));
            ASSERT_TRUE(picture) << name;
            const QPointF at = picture->mapToScene(QPointF(0, 0));
            EXPECT_NEAR(at.x(), std::round(at.x()), 0.001) << name << " " << when.toStdString();
            EXPECT_NEAR(at.y(), std::round(at.y()), 0.001) << name << " " << when.toStdString();
        }
    };
    ASSERT_TRUE(drawUntil([&] {
        return pictured("composerPicture") && pictured("switcherPicture") && pictured("toolbarPicture")
               && qAbs(screen->composerHeight() - card->height()) < 0.5;
    }));
    picturesAt(QStringLiteral("at rest"));

    // A longer text: the closed card takes a second line of preview.
    composer->applyEdit(QStringLiteral("water the plants on the balcony and call back the plumber about the "
                                       "kitchen tap tomorrow at 9"),
                        0);
    bool directWhileOpening = false;
    composer->openDraft();
    ASSERT_TRUE(drawUntil([&] { return card->height() > 500 && pictured("composerPicture"); },
                          [&] { directWhileOpening = directWhileOpening || !pictured("composerPicture"); }));
    EXPECT_TRUE(directWhileOpening);
    picturesAt(QStringLiteral("open"));

    composer->closeDraft();
    ASSERT_TRUE(drawUntil([&] {
        return !card->property("closing").toBool() && pictured("composerPicture")
               && qAbs(screen->composerHeight() - card->height()) < 0.5;
    }));
    qreal still = -1;
    int stillFrames = 0;
    ASSERT_TRUE(drawUntil(
        [&] { return stillFrames >= 10; },
        [&] { stillFrames = std::exchange(still, item("switcherSlot")->y()) == still ? stillFrames + 1 : 0; }));
    picturesAt(QStringLiteral("closed again, height ") + QString::number(card->height()));
}

namespace {

// Titles long enough to wrap: a card's height is then not a whole number of
// pixels (its lines are 1.3 times the font high).
class HomeScreenLongList : public HomeScreenWindow
{
protected:
    /// The items of that name on screen, in the item tree (list rows are
    /// not QObject children of the list).
    QList<QQuickItem *> shown(const QString &name) const
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            if (at->objectName() == name)
                found << at;
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(show([](ReminderDatabase &db) {
            for (int i = 0; i < 24; ++i)
                db.createReminder(startOfTest + (i + 1) * 3'600'000,
                                  QStringLiteral("Reminder %1: water the plants on the balcony and call back the "
                                                 "plumber about the kitchen tap")
                                      .arg(i));
        }));
    }
};

} // namespace

// A card is drawn from a picture of itself, which lands on whole pixels; so
// must the card, or it would sit up to half a pixel from where it belongs.
TEST_F(HomeScreenLongList, CardsRestOnWholePixelsWhereverTheListIsScrolled)
{
    QQuickItem *list = item("reminderList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(drawUntil([&] { return shown(QStringLiteral("cardBody")).size() > 3; }));
    for (const qreal offset : {0.0, 137.3, 402.6}) {
        list->setProperty("contentY", offset);
        QList<QQuickItem *> cards;
        ASSERT_TRUE(drawUntil([&] {
            cards = shown(QStringLiteral("cardEntrance"));
            return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](QQuickItem *entrance) {
                return entrance->property("fromPicture").toBool()
                       && entrance->findChild<QQuickItem *>(QStringLiteral("entranceBody"))->opacity() == 1;
            });
        })) << "the cards arrive and are drawn from their pictures";
        bool fractional = false;
        for (QQuickItem *body : shown(QStringLiteral("cardBody"))) {
            const QPointF at = body->mapToScene(QPointF(0, 0));
            EXPECT_NEAR(at.y(), std::round(at.y()), 0.001) << "scrolled to " << offset;
            EXPECT_NEAR(at.x(), std::round(at.x()), 0.001);
            fractional = fractional || std::abs(body->height() - std::round(body->height())) > 0.01;
        }
#ifndef Q_OS_WIN
        // Windows' font engine gives whole-pixel line heights, and so whole cards.
        EXPECT_TRUE(fractional) << "the cards' own heights are not whole numbers, so the rows must round";
#else
        Q_UNUSED(fractional);
#endif
    }
}
