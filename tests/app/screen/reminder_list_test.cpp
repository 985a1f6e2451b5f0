// The reminder list through the real home screen. It reuses the card of a
// row scrolled out of view for the next card scrolled in: whatever a card
// showed for its last reminder — the done mark, a series' rule, the
// expanded actions, a glow, an outline on its way to another colour, the
// keyboard focus, what a screen reader calls it — a reused card shows only
// its new reminder's. And it watches the pointer once for all its cards.
#include "home_screen_window.h"

#include "recurrence/recurrence.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

constexpr qint64 hour = 3'600'000;
using Roles = ReminderSectionsModel::Roles;

std::string joined(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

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

    /// The card delegates the list lays out (not those it keeps for reuse).
    QList<QQuickItem *> shownCards() const
    {
        QList<QQuickItem *> cards;
        for (int row = 0; row < sections->count(); ++row) {
            QQuickItem *at = nullptr;
            QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, at), Q_ARG(int, row));
            if (at && at->property("card").value<QObject *>())
                cards << at;
        }
        return cards;
    }

    static QQuickItem *part(QQuickItem *card, const char *name)
    {
        return card->findChild<QQuickItem *>(QLatin1String(name));
    }

    qint64 reminderOf(QQuickItem *card) const
    {
        return card->property("card").value<QObject *>()->property("reminderId").toLongLong();
    }

    QVariant roleOf(qint64 id, int role) const
    {
        return sections->data(sections->index(sections->rowOfReminder(id)), role);
    }

    /// What each shown card draws that is not its own row's, as lines to
    /// print; empty when every card shows its reminder alone.
    QStringList foreignState() const
    {
        QStringList wrong;
        for (QQuickItem *card : shownCards()) {
            const qint64 id = reminderOf(card);
            // A card playing its completion shows so by design.
            if (!roleOf(id, Roles::ExitKindRole).toString().isEmpty() || roleOf(id, Roles::AdvancingRole).toBool())
                continue;
            const QString title = roleOf(id, Roles::TitleRole).toString();
            const bool completed = roleOf(id, Roles::IsCompletedRole).toBool();
            const bool expanded = roleOf(id, Roles::ExpandedRole).toBool();
            const bool series = !roleOf(id, Roles::RecurrenceTextRole).toString().isEmpty();
            const bool highlighted = !roleOf(id, Roles::HighlightRole).toString().isEmpty();
            auto expect = [&](bool ok, const char *what) {
                if (!ok)
                    wrong << QStringLiteral("#%1 %2: %3").arg(id).arg(title, QLatin1String(what));
            };
            QQuickItem *titleText = part(card, "cardTitle");
            expect(titleText->property("text").toString() == title, "another title");
            expect(titleText->property("font").value<QFont>().strikeOut() == completed, "the strike of another");
            expect(part(card, "completionTick")->isVisible() == completed, "the done mark of another");
            expect(part(card, "cardRecurrence")->isVisible() == series, "the series badge of another");
            expect(part(card, "cardActions")->isVisible() == expanded, "the actions of another");
            // The card that was fresh may still be fading out its own glow.
            if (id != freshCard)
                expect((part(card, "glowOuter") != nullptr) == highlighted, "the glow of another");
            QQuickItem *body = part(card, "cardBody");
            expect(body->property("color").value<QColor>() == card->property("fillColour").value<QColor>(),
                   "a fill on its way from another's");
            expect(body->property("border").value<QObject *>()->property("color").value<QColor>()
                       == card->property("outlineColour").value<QColor>(),
                   "an outline on its way from another's");
            expect(part(card, "cardExit")->property("progress").toReal() == 0, "the exit of another");
            expect(!card->hasActiveFocus(), "the keyboard focus of another");
            QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(card);
            expect(spoken && spoken->text(QAccessible::Name).startsWith(title + QStringLiteral(", ")),
                   "the name of another");
            QAccessibleInterface *circle = QAccessible::queryAccessibleInterface(part(card, "completionCircle"));
            expect(circle && circle->state().checked == completed, "the checked circle of another");
        }
        return wrong;
    }

    /// The names of the list items a screen reader finds in the list.
    QStringList spokenCards() const
    {
        QStringList names;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            if (node->role() == QAccessible::ListItem)
                names << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(list()));
        names.sort();
        return names;
    }

    static QStringList namesOf(const QList<QQuickItem *> &cards)
    {
        QStringList names;
        for (QQuickItem *card : cards)
            names << QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name);
        names.sort();
        return names;
    }

    /// Lays the list out at `contentY` and draws it once.
    void scrollTo(qreal contentY)
    {
        list()->setProperty("contentY", contentY);
        int frames = 0;
        ASSERT_TRUE(drawUntil([&] { return ++frames > 2; }));
    }

    /// The card made fresh: its glow fades out on its own once it is not.
    qint64 freshCard = 0;

    static std::set<QQuickItem *> asSet(const QList<QQuickItem *> &items) { return {items.begin(), items.end()}; }
};

} // namespace

TEST_F(ReminderListOnScreen, ACardScrolledInShowsNothingOfTheReminderItsDelegateShowedBefore)
{
    const QList<QQuickItem *> top = shownCards();
    ASSERT_GE(top.size(), 5);
    // The first card glows as just created, the second is expanded (its
    // outline still turning to the accent colour), the third has the
    // keyboard and the fourth is being completed: all four are scrolled
    // away at once.
    freshCard = reminderOf(top[0]);
    sections->setFreshIds({freshCard});
    const qint64 expanded = reminderOf(top[1]);
    sections->toggleExpanded(expanded);
    top[2]->forceActiveFocus();
    sections->completeFromCircle(reminderOf(top[3]));
    ASSERT_TRUE(drawUntil([&] {
        return part(top[0], "glowOuter") && part(top[1], "cardActions")->isVisible()
               && part(top[3], "completionTick")->isVisible();
    }));
    ASSERT_TRUE(top[2]->hasActiveFocus());

    ASSERT_NO_FATAL_FAILURE(scrollTo(1800));
    const std::set<QQuickItem *> before = asSet(top);
    const QList<QQuickItem *> now = shownCards();
    ASSERT_TRUE(std::any_of(now.begin(), now.end(), [&](QQuickItem *card) { return before.count(card); }))
        << "the list reuses the cards it scrolled away";
    EXPECT_EQ(joined(foreignState()), "");
    EXPECT_TRUE(list()->hasActiveFocus()) << "the list keeps the keyboard its card had";
    EXPECT_EQ(joined(spokenCards()), joined(namesOf(now)));

    // Back up a step at a time, as a wheel scrolls: the list keeps a card
    // or two for reuse in most steps, out of the reader's way (a reader
    // finds the cards laid out, no others). At the top the expanded card is
    // expanded, wherever its delegate came from.
    for (qreal y = 1800; y >= 0; y -= 45) {
        ASSERT_NO_FATAL_FAILURE(scrollTo(y));
        ASSERT_EQ(joined(foreignState()), "") << "scrolled to " << y;
        ASSERT_EQ(joined(spokenCards()), joined(namesOf(shownCards()))) << "scrolled to " << y;
    }
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                              Q_ARG(int, sections->rowOfReminder(expanded)));
    ASSERT_TRUE(row);
    EXPECT_TRUE(part(row, "cardActions")->isVisible());
}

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
