#include "app/reminder_lists.h"

#include <algorithm>

namespace korvanta {

namespace {

// The store's list orders: each by one key, the id breaking ties.
template <auto Key> bool ascending(const Reminder &a, const Reminder &b)
{
    return std::pair(a.*Key, a.id) < std::pair(b.*Key, b.id);
}

template <auto Key> bool descending(const Reminder &a, const Reminder &b)
{
    return std::pair(b.*Key, b.id) < std::pair(a.*Key, a.id);
}

void insertSorted(QList<Reminder> &list, const Reminder &row, bool (*before)(const Reminder &, const Reminder &))
{
    list.insert(std::upper_bound(list.begin(), list.end(), row, before), row);
}

bool dropId(QList<Reminder> &list, qint64 id)
{
    const auto it = std::find_if(list.begin(), list.end(), [id](const Reminder &r) { return r.id == id; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

ReminderLists ReminderLists::read(ReminderDatabase &database)
{
    ReminderLists lists;
    lists.active = database.listActive();
    lists.completed = database.listCompleted();
    lists.trash = database.listTrash();
    lists.notes = database.listNotes();
    return lists;
}

void ReminderLists::replaceRow(qint64 id, const std::optional<Reminder> &row)
{
    dropId(active, id) || dropId(completed, id) || dropId(trash, id) || dropId(notes, id);
    if (!row)
        return;
    switch (row->status) {
    case ReminderStatus::scheduled:
    case ReminderStatus::sent: insertSorted(active, *row, ascending<&Reminder::dueAt>); break;
    case ReminderStatus::done: insertSorted(completed, *row, descending<&Reminder::dueAt>); break;
    case ReminderStatus::cancelled: insertSorted(trash, *row, descending<&Reminder::updatedAt>); break;
    case ReminderStatus::note: insertSorted(notes, *row, ascending<&Reminder::updatedAt>); break;
    }
}

} // namespace korvanta
