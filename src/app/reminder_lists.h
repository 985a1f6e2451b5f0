#pragma once

#include "models/reminder.h"
#include "store/reminder_database.h"

#include <QList>

#include <optional>

namespace korvanta {

/// The four lists the screens show — active, completed, trash and notes —
/// always equal to what the store's four list reads give at that moment.
struct ReminderLists
{
    QList<Reminder> active, completed, trash, notes;

    /// Reads all four from the store.
    static ReminderLists read(ReminderDatabase &database);

    /// After a change of one row and nothing else: drops reminder `id` from
    /// whichever list holds it and puts `row` (when it still exists) into
    /// the list of its status, at the place the store's order gives it.
    void replaceRow(qint64 id, const std::optional<Reminder> &row);

    bool operator==(const ReminderLists &) const = default;
};

} // namespace korvanta
