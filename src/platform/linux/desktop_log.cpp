/*
 * Logs a desktop failure as a warning, once per kind.
 */
#include "platform/linux/desktop_log.h"

#include <QMutex>
#include <QSet>

namespace korvanta {

void logDesktopFailureOnce(const char *kind, const QString &detail)
{
    static QMutex mutex;
    static QSet<QByteArray> logged;
    {
        // Check and insert share one lock, so two threads cannot both log.
        QMutexLocker lock(&mutex);
        if (logged.contains(kind))
            return;
        logged.insert(kind);
    }
    qCWarning(desktopLog).noquote() << detail;
}

} // namespace korvanta
