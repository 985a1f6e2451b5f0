// The reminder list through the real home screen: it watches the pointer
// once for all its cards.
#include "home_screen_window.h"

#include "recurrence/recurrence.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

constexpr qint64 hour = 3'600'000;

class ReminderListOnScreen : public HomeScreenWindow
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(show([](ReminderDatabase &db) {
            for (int i = 0; i < 40; ++i) {
                const qint64 due = startOfTest + (i + 1) * hour;
                if (i % 7 == 3) {
                    const QDateTime at = QDateTime::fromMSecsSinceEpoch(due, Qt::UTC);
                    db.createSeries(due, QStringLiteral("Series %1").arg(i),
                                    *Recurrence::make({at.date(), at.time()},
                                                      *RecurrenceRule::fromText(QStringLiteral("FREQ=DAILY"))));
                } else {
                    db.createReminder(due, QStringLiteral("Active %1").arg(i));
                }
            }
            for (int i = 0; i < 30; ++i) {
                const Reminder done = db.createReminder(startOfTest - (i + 1) * hour, QStringLiteral("Done %1").arg(i));
                db.setStatus(done.id, ReminderStatus::done);
            }
        }));
        ASSERT_TRUE(drawUntil([&] { return shownCards().size() > 5; }));
    }

    QQuickItem *list() const { return item("reminderList"); }

    /// The cards the list lays out.
    QList<QQuickItem *> shownCards() const
    {
        QList<QQuickItem *> cards;
        for (int row = 0; row < sections->count(); ++row) {
            QQuickItem *at = nullptr;
            QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, at), Q_ARG(int, row));
            if (QQuickItem *card = at ? at->property("card").value<QQuickItem *>() : nullptr)
                cards << card;
        }
        return cards;
    }

    static QQuickItem *part(QQuickItem *card, const char *name)
    {
        return card->findChild<QQuickItem *>(QLatin1String(name));
    }
};

} // namespace

TEST_F(ReminderListOnScreen, ThePointerIsWatchedOnceForTheListAndOnlyWhileTheListRests)
{
    // No item inside a card takes hover events: the delivery of each one
    // would walk the card in every frame of a scroll.
    for (QQuickItem *card : shownCards())
        for (QQuickItem *inside : card->findChildren<QQuickItem *>())
            EXPECT_FALSE(inside->acceptHoverEvents()) << qPrintable(inside->metaObject()->className());

    QQuickItem *card = shownCards().at(1);
    QQuickItem *circle = part(card, "completionCircle");
    const QPoint onBody = card->mapToScene(QPointF(card->width() / 2, 12)).toPoint();
    const QPoint onCircle = circle->mapToScene(QPointF(circle->width() / 2, circle->height() / 2)).toPoint();

    // The first move brings the pointer into the window, the second moves it.
    QTest::mouseMove(window.get(), onBody - QPoint(5, 5));
    QTest::mouseMove(window.get(), onBody);
    ASSERT_TRUE(drawUntil([&] { return card->property("hovered").toBool(); }));
    EXPECT_FALSE(circle->property("hovered").toBool());
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    for (QQuickItem *other : shownCards())
        EXPECT_EQ(other->property("hovered").toBool(), other == card);

    QTest::mouseMove(window.get(), onCircle);
    ASSERT_TRUE(drawUntil([&] { return circle->property("hovered").toBool(); }));
    EXPECT_EQ(circle->property("content").toString(), QStringLiteral("preview"));
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor) << "the circle takes a click";

    // A wheel turn moves the list under the still pointer: no card grows
    // or shrinks as it passes, and the one under the pointer once the list
    // rests is the one hovered.
    QWheelEvent wheel(QPointF(onCircle), QPointF(window->mapToGlobal(onCircle)), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    bool movedWithoutHover = false;
    ASSERT_TRUE(drawUntil([&] { return list()->property("moving").toBool(); }));
    ASSERT_TRUE(drawUntil([&] { return !list()->property("moving").toBool(); },
                          [&] {
                              if (list()->property("moving").toBool()) {
                                  const QList<QQuickItem *> cards = shownCards();
                                  movedWithoutHover = std::none_of(cards.begin(), cards.end(), [](QQuickItem *c) {
                                      return c->property("hovered").toBool();
                                  });
                              }
                          }));
    EXPECT_TRUE(movedWithoutHover);
    EXPECT_GT(list()->property("contentY").toReal(), 0);
    QQuickItem *under = nullptr;
    ASSERT_TRUE(drawUntil([&] {
        for (QQuickItem *c : shownCards())
            if (c->property("hovered").toBool())
                under = c;
        return under != nullptr;
    }));
    const QPointF at = under->mapFromScene(QPointF(onCircle));
    EXPECT_TRUE(at.y() >= 0 && at.y() < part(under, "cardBody")->height());
}
