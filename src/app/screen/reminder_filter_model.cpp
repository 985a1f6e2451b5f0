/*
 * Narrows a reminder list to the rows that match a search query. setQuery() normalises and stores
 * the query, then has the proxy ask filterAcceptsRow() again; rows that come or go lead to
 * countChanged.
 */
#include "app/screen/reminder_filter_model.h"

namespace korvanta {

ReminderFilterModel::ReminderFilterModel(ReminderListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), _source(source)
{
    setSourceModel(source);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ReminderFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ReminderFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ReminderFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ReminderFilterModel::countChanged);
}

void ReminderFilterModel::setQuery(const QString &query)
{
    // matching() lowers only the reminder's side, so the query has to be normalised here. " Milk "
    // and "milk" become equal and cause no refiltering.
    const QString normalised = query.trimmed().toLower();
    if (normalised == _query)
        return;
    _query = normalised;
    invalidateRowsFilter();
}

bool ReminderFilterModel::matching(const Reminder &reminder, const QString &query)
{
    return reminder.text.toLower().contains(query) || (reminder.origin && reminder.origin->toLower().contains(query));
}

bool ReminderFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (_query.isEmpty())
        return true;
    // Reads the source's reminders directly, so the row number is checked against that list first.
    const QList<Reminder> &rows = _source->reminders();
    return sourceRow >= 0 && sourceRow < rows.size() && matching(rows.at(sourceRow), _query);
}

} // namespace korvanta
