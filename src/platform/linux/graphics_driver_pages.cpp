/*
 * Walks the process's own memory map and asks the kernel to page out the driver mappings that are
 * not writable. Without MADV_PAGEOUT the function is empty.
 */
#include "platform/linux/graphics_driver_pages.h"

#include <QFile>
#include <QLoggingCategory>

#include <sys/mman.h>

namespace korvanta {

namespace {
Q_LOGGING_CATEGORY(graphicsPagesLog, "korvanta.graphics")

bool isGraphicsDriver(QByteArrayView path)
{
    return path.contains("/dri/") || path.contains("libLLVM") || path.contains("libgallium");
}
} // namespace

void releaseGraphicsDriverPages()
{
#ifdef MADV_PAGEOUT
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // "start-end perms offset dev inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Mappings without a path have only five fields.
        if (fields.size() < 6 || !isGraphicsDriver(fields.at(5)))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false, endOk = false;
        // Addresses are hexadecimal without a prefix, and the end is exclusive: "1000-3000" covers
        // 0x2000 bytes.
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        // Only the code and read-only data: written pages would go to swap.
        if (!startOk || !endOk || end <= start || fields.at(1).contains('w'))
            continue;
        if (::madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT) != 0) {
            qCDebug(graphicsPagesLog) << "madvise(MADV_PAGEOUT) refused:" << fields.at(5);
            // The first refusal ends the whole pass; ranges already handled stay as they are.
            return;
        }
    }
#endif
}

} // namespace korvanta
