#pragma once

#include "app/keyed_list_model.h"
#include "models/reminder.h"

#include <QList>

namespace korvanta {

/// One of the four lists on screen (active, completed, trash, notes) as a
/// model for QML. A reload is applied as row-level changes matched by
/// reminder id — removals, insertions, moves and data changes, never a
/// reset — so a view keeps its scroll position and its delegates can animate
/// the rows that really came and went.
class ReminderListModel : public KeyedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        SyncIdRole,
        TextRole,
        OriginRole,
        OriginUrlRole,
        DueAtRole,
        StatusRole,
        NextNagAtRole,
        NagCountRole,
        CreatedAtRole,
        UpdatedAtRole,
        DirtyRole,
    };
    Q_ENUM(Roles)

    explicit ReminderListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_rows.size()); }
    const QList<Reminder> &reminders() const { return _rows; }
    /// The row of reminder `id`, or -1.
    Q_INVOKABLE int rowOf(qint64 id) const;

    /// Makes the model equal `next` with the fewest row signals it can:
    /// rows whose id is gone are removed, new ids inserted, rows that changed
    /// place moved, rows that changed content reported with dataChanged.
    void apply(const QList<Reminder> &next);

signals:
    void countChanged();

private:
    void _replaceAt(int row, const Reminder &wanted);
    QList<Reminder> _rows;
};

} // namespace korvanta
