// The list models apply reloads as row changes; a view bound to them must
// end up showing exactly the reloaded list, without ever being reset.
#include "app/reminder_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

using namespace korvanta;

namespace {

Reminder row(qint64 id, const QString &text = {})
{
    Reminder r;
    r.id = id;
    r.text = text.isEmpty() ? QStringLiteral("r%1").arg(id) : text;
    r.dueAt = id * 1000;
    r.updatedAt = 1;
    return r;
}

QList<Reminder> rows(std::initializer_list<qint64> ids)
{
    QList<Reminder> out;
    for (qint64 id : ids)
        out.append(row(id));
    return out;
}

struct Signals
{
    explicit Signals(ReminderListModel &m)
        : inserted(&m, &QAbstractItemModel::rowsInserted), removed(&m, &QAbstractItemModel::rowsRemoved),
          moved(&m, &QAbstractItemModel::rowsMoved), changed(&m, &QAbstractItemModel::dataChanged),
          reset(&m, &QAbstractItemModel::modelReset)
    {}
    QSignalSpy inserted, removed, moved, changed, reset;
};

struct ApplyCase
{
    const char *name;
    QList<Reminder> before;
    QList<Reminder> after;
    int inserted, removed, moved, changed;
};

class ReminderListModelApply : public testing::TestWithParam<ApplyCase>
{};

} // namespace

TEST_P(ReminderListModelApply, EmitsOnlyTheRowChangesThatHappened)
{
    const ApplyCase &c = GetParam();
    ReminderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(c.before);
    Signals spy(model);

    model.apply(c.after);

    EXPECT_EQ(model.reminders(), c.after);
    EXPECT_EQ(spy.inserted.count(), c.inserted);
    EXPECT_EQ(spy.removed.count(), c.removed);
    EXPECT_EQ(spy.moved.count(), c.moved);
    EXPECT_EQ(spy.changed.count(), c.changed);
    EXPECT_EQ(spy.reset.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReminderListModelApply,
    testing::Values(ApplyCase{"unchanged", rows({1, 2, 3}), rows({1, 2, 3}), 0, 0, 0, 0},
                    ApplyCase{"one removed", rows({1, 2, 3}), rows({1, 3}), 0, 1, 0, 0},
                    ApplyCase{"run removed in one signal", rows({1, 2, 3, 4}), rows({1, 4}), 0, 1, 0, 0},
                    ApplyCase{"one inserted", rows({1, 3}), rows({1, 2, 3}), 1, 0, 0, 0},
                    ApplyCase{"first row moves last", rows({1, 2, 3, 4}), rows({2, 3, 4, 1}), 0, 0, 1, 0},
                    ApplyCase{"last row moves first", rows({1, 2, 3, 4}), rows({4, 1, 2, 3}), 0, 0, 1, 0},
                    ApplyCase{"text changed in place", rows({1, 2}), QList<Reminder>{row(1), row(2, "new")}, 0, 0, 0,
                              1},
                    ApplyCase{"emptied", rows({1, 2, 3}), {}, 0, 1, 0, 0},
                    ApplyCase{"filled", {}, rows({1, 2}), 2, 0, 0, 0}),
    [](const testing::TestParamInfo<ApplyCase> &info) {
        return QString::fromLatin1(info.param.name).replace(' ', '_').toStdString();
    });

TEST(ReminderListModel, RandomReloadsAlwaysEndEqualToTheList)
{
    ReminderListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QList<Reminder> next;
        for (qint64 id = 1; id <= 40; ++id) {
            if (random.bounded(3) != 0)
                next.append(row(id, random.bounded(4) == 0 ? QStringLiteral("edited %1").arg(round) : QString()));
        }
        std::shuffle(next.begin(), next.end(), std::mt19937(round));
        model.apply(next);
        ASSERT_EQ(model.reminders(), next) << "round " << round;
    }
    EXPECT_EQ(reset.count(), 0);
}

TEST(ReminderListModel, RolesNameTheReminderFields)
{
    ReminderListModel model;
    Reminder r = row(5, "call mom");
    r.origin = QStringLiteral("Anna");
    model.apply({r});
    const QModelIndex at = model.index(0);
    EXPECT_EQ(model.data(at, ReminderListModel::TextRole).toString(), "call mom");
    EXPECT_EQ(model.data(at, ReminderListModel::OriginRole).toString(), "Anna");
    EXPECT_FALSE(model.data(at, ReminderListModel::OriginUrlRole).isValid());
    EXPECT_EQ(model.data(at, ReminderListModel::StatusRole).toString(), "scheduled");
    EXPECT_EQ(model.roleNames().value(ReminderListModel::IdRole), "reminderId");
    EXPECT_EQ(model.rowOf(5), 0);
    EXPECT_EQ(model.rowOf(6), -1);
}
