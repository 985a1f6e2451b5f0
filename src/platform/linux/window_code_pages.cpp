#include "platform/linux/window_code_pages.h"

#include <QFile>
#include <QLoggingCategory>

#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <vector>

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

struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    QByteArray permissions;
    /// Pages of it that are the process's own copies (written once, as
    /// relocations or a debugger's breakpoints are); -1 when not known.
    qint64 anonymousKb = -1;
};

/// The window code's mappings, from /proc/self/smaps: a header line
/// "start-end perms offset dev inode path" and then "Key: value kB" lines.
std::vector<Mapping> windowCodeMappings()
{
    std::vector<Mapping> found;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return found;
    bool inWindowCode = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() == 2 && !fields.value(0).endsWith(':')) {
            bool startOk = false, endOk = false;
            const Mapping mapping{range.at(0).toULongLong(&startOk, 16), range.at(1).toULongLong(&endOk, 16),
                                  fields.value(1)};
            inWindowCode =
                startOk && endOk && mapping.end > mapping.start && fields.size() >= 6 && isWindowCode(fields.at(5));
            if (inWindowCode)
                found.push_back(mapping);
        } else if (inWindowCode && fields.value(0) == "Anonymous:") {
            found.back().anonymousKb = fields.value(1).toLongLong();
        }
    }
    return found;
}
} // namespace

void releaseWindowCodePages()
{
#ifdef MADV_PAGEOUT
    for (const Mapping &mapping : windowCodeMappings()) {
        // Only the code and read-only data: written pages would go to swap.
        if (mapping.permissions.contains('w'))
            continue;
        void *start = reinterpret_cast<void *>(mapping.start);
        const std::size_t length = mapping.end - mapping.start;
        if (::madvise(start, length, MADV_PAGEOUT) != 0) {
            qCDebug(graphicsPagesLog) << "madvise(MADV_PAGEOUT) refused";
            return;
        }
        // The kernel pages out only what no other process maps, and a
        // display server or compositor drawing with the same driver maps
        // most of its code. Code that is all still the file's own can also
        // be let go of by this process alone: its next use reads it back
        // from the file, as a fault after paging out does.
        if (mapping.permissions.contains('x') && mapping.anonymousKb == 0)
            ::madvise(start, length, MADV_DONTNEED);
    }
#endif
}

} // namespace korvanta
