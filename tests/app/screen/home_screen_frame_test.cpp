// The whole home screen drawn in a window over a real store and controller:
// what floats over the list keeps its place while the composer closes.
#include "home_screen_window.h"

#include <gtest/gtest.h>

#include <algorithm>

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
