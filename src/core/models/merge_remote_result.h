#pragma once

#include <QList>
#include <QtGlobal>

namespace korvanta {

/// What a merge of the server's reminders did to the local table.
struct MergeRemoteResult
{
    /// Remote reminders written to the table, inserted or updated.
    qint64 applied = 0;
    /// Local ids of overwritten reminders that are no longer due, whose
    /// desktop notifications should be taken down.
    QList<qint64> dismissIds;

    /// Nothing applied, nothing to dismiss.
    static const MergeRemoteResult &empty()
    {
        static const MergeRemoteResult result;
        return result;
    }

    bool operator==(const MergeRemoteResult &) const = default;
};

} // namespace korvanta
