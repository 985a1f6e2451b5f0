// The rules the program's controller and korvanta-cli share around the store's
// operations, against a real store file.
#include "actions/reminder_action_rules.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;
namespace rules = korvanta::reminder_action_rules;

namespace {

constexpr ReminderStatus allStatuses[] = {ReminderStatus::scheduled, ReminderStatus::sent, ReminderStatus::done,
                                          ReminderStatus::cancelled, ReminderStatus::note};

} // namespace

// The predicates explain a refusal to the user; they must say what the store
// itself does, state by state.
TEST(ReminderActionRules, StatePredicatesAgreeWithTheStoreOperations)
{
    TempStore store;
    store.time.now = 1'000'000;
    for (const ReminderStatus status : allStatuses) {
        SCOPED_TRACE(name(status).toStdString());
        const auto inStatus = [&] {
            const qint64 id = store.db->createReminder(500'000, QStringLiteral("r")).id;
            store.db->setStatus(id, status);
            return id;
        };
        EXPECT_EQ(store.db->renameReminder(inStatus(), QStringLiteral("new")), rules::renameTakes(status));
        EXPECT_EQ(store.db->snooze(inStatus(), 2'000'000), rules::snoozeTakes(status));
        EXPECT_EQ(store.db->restore(inStatus(), 2'000'000, store.time.now), rules::restoreTakes(status));
    }
}

TEST(ReminderActionRules, SnoozeClampsToOneMinuteAndThirtyDays)
{
    const qint64 now = 1'700'000'000'000;
    const struct
    {
        qint64 minutes;
        qint64 expectedMinutes;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {10, 10}, {43'200, 43'200}, {100'000, 43'200}, {1LL << 40, 43'200}};
    for (const auto &c : cases)
        EXPECT_EQ(rules::snoozeTarget(now, c.minutes), now + c.expectedMinutes * 60'000) << c.minutes;
}

TEST(ReminderActionRules, RestoreKeepsADueTimeAheadAndOtherwiseComesBackInFifteenMinutes)
{
    const qint64 now = 10'000'000;
    Reminder r;
    r.dueAt = now + 1;
    EXPECT_EQ(rules::restoreTarget(r, now), now + 1);
    r.dueAt = now;
    EXPECT_EQ(rules::restoreTarget(r, now), now + rules::restoreGraceMs);
    r.dueAt = 5;
    EXPECT_EQ(rules::restoreTarget(r, now), now + 900'000);
    EXPECT_FALSE(rules::canRescheduleTo(now, now));
    EXPECT_TRUE(rules::canRescheduleTo(now + 1, now));
}

TEST(ReminderActionRules, RenameTakesATrimmedChangedTextWithDashesFolded)
{
    const struct
    {
        const char *current, *typed;
        std::optional<QString> result;
    } cases[] = {
        {"milk", "  bread  ", QStringLiteral("bread")},
        {"milk", "milk", std::nullopt},
        {"milk", " milk ", std::nullopt},
        {"milk", "   ", std::nullopt},
        {"a -- b", "a -- b", std::nullopt}, // untouched, though it would fold
        {"milk", "call -- mom", QStringLiteral("call — mom")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::renameText(QString::fromUtf8(c.current), QString::fromUtf8(c.typed)), c.result) << c.typed;
}
