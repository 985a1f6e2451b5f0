#pragma once

#include "update/file_system.h"

#include <QString>
#include <QStringView>

namespace korvanta {

/// The prefix of every update's work directory, beside the installation.
inline constexpr QStringView workDirectoryPrefix = u".korvanta-update-";

/// True when `name` is a bare work-directory name: the prefix and a suffix of
/// letters, digits, "-" and "_".
bool isWorkDirectoryName(const QString &name);

/// The entries of a work directory. The first group is the hand-off contract
/// between the program and the updater; the second is the
/// updater's own bookkeeping, read back only by an updater or by recovery.
namespace workEntry {
inline const QString updateZip = QStringLiteral("update.zip");
inline const QString incoming = QStringLiteral("incoming");
inline const QString plan = QStringLiteral("plan.json");
inline const QString ready = QStringLiteral("ready");
inline const QString error = QStringLiteral("error");
inline const QString cancelled = QStringLiteral("cancelled");
inline const QString healthy = QStringLiteral("healthy");

/// Held by the updater while it works on the directory (FileSystem::tryLock).
inline const QString lock = QStringLiteral("updater.lock");
/// The swap journal, written (on disk) before the installation is swapped:
/// the identities of the installation and of "incoming" before the swap.
inline const QString swap = QStringLiteral("swap.json");
/// The process id of the new version the updater started.
inline const QString started = QStringLiteral("started");
/// Present once the updater has decided to put the previous version back.
inline const QString rollback = QStringLiteral("rollback");
/// The updater's own log; kept after a failure.
inline const QString log = QStringLiteral("updater.log");
} // namespace workEntry

/// The swap journal: what the installation and "incoming" were before the
/// updater swapped them. Because the swap exchanges the two folders, whether
/// it has happened is read from the installation's identity.
struct SwapJournal
{
    QString installed;
    QString incoming;

    /// Writes the journal into `workDirectory` and waits until it is on disk.
    void save(const QString &workDirectory, const FileSystem &fileSystem) const;
    /// The journal of `workDirectory`, or an empty one when there is none or
    /// it cannot be read.
    static SwapJournal load(const QString &workDirectory);

    bool exists() const { return !installed.isEmpty() && !incoming.isEmpty(); }
};

/// Removes the work directory's entries, the release that is no longer
/// needed first and the plan and journal last, so that an interrupted removal
/// still leaves a directory recovery recognises. With `keepLog` the updater's
/// log stays (and with it the directory); otherwise the directory goes too.
/// Returns false when something could not be removed.
bool removeWorkDirectory(const QString &workDirectory, bool keepLog);

/// Finishes or undoes what an updater that ended early (killed, crashed, a
/// power cut) left beside `installationDirectory`, as the program of that
/// installation starts: every work directory of this installation whose
/// updater no longer runs (its lock is free) is removed, keeping the
/// updater's log. The caller runs from the installation, which therefore
/// holds a complete, runnable release — the new one when the swap happened,
/// the previous one otherwise (the swap is a single step, so there is no
/// third state) — and whatever the work directory still holds (the previous
/// release, or a new one never put in place) is no longer needed. The
/// directory entries of the swap are flushed before anything is removed.
/// `skipWorkDirectory` (a full path) is left alone. Directories without a
/// readable plan (an update being prepared) and those of another
/// installation are left alone too. Never throws; returns how many work
/// directories were removed. Failures are logged ("korvanta.update").
int recoverInterruptedUpdates(const QString &installationDirectory, const FileSystem &fileSystem,
                              const QString &skipWorkDirectory = {});

} // namespace korvanta
