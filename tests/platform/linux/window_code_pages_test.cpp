// What a hidden window gives back: the resident code of the libraries only
// a window runs, even where another process maps the same pages.
#include "platform/linux/window_code_pages.h"

#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace korvanta;

namespace {

/// Resident kB of this process's executable mappings of files whose path
/// holds `library`.
qint64 residentCodeKb(const QByteArray &library)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    bool counting = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0).contains('-') && fields.size() >= 2 && !fields.value(0).endsWith(':'))
            counting = fields.size() >= 6 && fields.at(5).contains(library) && fields.at(1).contains('x');
        else if (counting && fields.value(0) == "Rss:")
            total += fields.value(1).toLongLong();
    }
    return total;
}

/// This process's executable mappings of files whose path holds `library`.
std::vector<std::pair<const volatile char *, const volatile char *>> codeRanges(const QByteArray &library)
{
    std::vector<std::pair<const volatile char *, const volatile char *>> ranges;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return ranges;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).contains(library) || !fields.at(1).contains('x'))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        ranges.emplace_back(reinterpret_cast<const volatile char *>(range.value(0).toULongLong(nullptr, 16)),
                            reinterpret_cast<const volatile char *>(range.value(1).toULongLong(nullptr, 16)));
    }
    return ranges;
}

/// Runs code of Qt Quick, so that its pages are resident.
void runQuickCode()
{
    QQuickItem item;
    item.setSize(QSizeF(120, 40));
    item.setOpacity(0.5);
    QQuickItem child(&item);
    child.setPosition(QPointF(3, 4));
    ASSERT_EQ(child.mapToItem(&item, QPointF(1, 1)), QPointF(4, 5));
}

} // namespace

TEST(WindowCodePages, QuickCodeIsNoLongerResidentThoughAnotherProcessMapsItAndStillRuns)
{
    runQuickCode();
    ASSERT_GT(residentCodeKb("libQt6Quick"), 0);
    const qint64 coreBefore = residentCodeKb("libQt6Core");
    ASSERT_GT(coreBefore, 0);

    // A second process maps the same pages, as a display server maps the
    // graphics driver's code: paging out alone would keep them.
    // A forked child maps none of a library's pages until it touches them.
    const auto quickCode = codeRanges("libQt6Quick");
    ASSERT_FALSE(quickCode.empty());
    int touched[2];
    ASSERT_EQ(::pipe(touched), 0);
    const pid_t sharer = ::fork();
    ASSERT_GE(sharer, 0);
    if (sharer == 0) {
        const long page = ::sysconf(_SC_PAGESIZE);
        for (const auto &[from, to] : quickCode) {
            for (const volatile char *at = from; at < to; at += page)
                (void)*at;
        }
        const char done = 1;
        (void)!::write(touched[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(touched[0], &done, 1), 1);
    ::close(touched[0]);
    ::close(touched[1]);

    releaseWindowCodePages();
    const qint64 quickAfter = residentCodeKb("libQt6Quick");
    const qint64 coreAfter = residentCodeKb("libQt6Core");
    ::kill(sharer, SIGKILL);
    ::waitpid(sharer, nullptr, 0);

    EXPECT_EQ(quickAfter, 0);
    EXPECT_GT(coreAfter, 0) << "Qt Core runs the tray and the scheduler: it stays";

    // The next use faults the code back in.
    runQuickCode();
    EXPECT_GT(residentCodeKb("libQt6Quick"), 0);
}
