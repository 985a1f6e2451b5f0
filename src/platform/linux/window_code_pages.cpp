#include "platform/linux/window_code_pages.h"

#include <QFile>
#include <QLoggingCategory>

#include <sys/mman.h>

#include <algorithm>
#include <iterator>

namespace korvanta {

namespace {
Q_LOGGING_CATEGORY(graphicsPagesLog, "korvanta.graphics")

/// The libraries a hidden process has no use for: the tray, the scheduler,
/// the notifications and sync run on Qt Core, Gui, D-Bus and Network.
bool isWindowCode(QByteArrayView path)
{
    static constexpr const char *windowOnly[] = {"/dri/",        "libLLVM",       "libgallium",
                                                 "libQt6Quick",  "libQt6Qml",     "/qt6/qml/",
                                                 "libQt6OpenGL", "libQt6Widgets", "libQt6Svg"};
    return std::any_of(std::begin(windowOnly), std::end(windowOnly),
                       [path](const char *part) { return path.contains(part); });
}
} // namespace

void releaseWindowCodePages()
{
#ifdef MADV_PAGEOUT
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // "start-end perms offset dev inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !isWindowCode(fields.at(5)))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false, endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        // Only the code and read-only data: written pages would go to swap.
        if (!startOk || !endOk || end <= start || fields.at(1).contains('w'))
            continue;
        if (::madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT) != 0) {
            qCDebug(graphicsPagesLog) << "madvise(MADV_PAGEOUT) refused:" << fields.at(5);
            return;
        }
    }
#endif
}

} // namespace korvanta
