#pragma once

#include "app/reminder_list_model.h"

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// One of the four lists narrowed by the search: the reminders whose text,
/// or whose origin, contains the query, in the list's own order. The query
/// is trimmed and compared case-insensitively; an empty query keeps every
/// row. Counts shown beside tabs use the full list, never this one.
class ReminderFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ReminderFilterModel(ReminderListModel *source, QObject *parent = nullptr);

    void setQuery(const QString &query);
    QString query() const { return _query; }
    int count() const { return rowCount(); }

    /// Whether `reminder` matches `query` (already trimmed and lower case).
    static bool matching(const Reminder &reminder, const QString &query);

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ReminderListModel *_source;
    QString _query;
};

} // namespace korvanta
