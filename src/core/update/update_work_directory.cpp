/*
 * Clears what an update leaves beside an installation when its updater ends early. Recovery scans
 * the installation's parent folder, reads the plan in a candidate to see which installation it
 * belongs to, takes that work directory's lock and only then removes the contents. The swap
 * journal records the identities of the installed and incoming folders, which lets recovery report
 * whether the exchange took place. Removal follows a fixed order, with the records recovery reads
 * going last.
 */
#include "update/update_work_directory.h"
#include "update/update_host.h"

#include "update/update_exception.h"
#include "update/update_log.h"
#include "update/update_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace korvanta {

namespace {

QString canonical(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path
    // stands in so that it can still be compared.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

bool removeEntry(const QFileInfo &entry)
{
    // isDir() follows links, so without the second test a link to a folder would have the contents
    // of its target deleted instead of the link itself.
    if (entry.isDir() && !entry.isSymLink())
        return QDir(entry.filePath()).removeRecursively();
    return QFile::remove(entry.filePath());
}

} // namespace

bool isWorkDirectoryName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.korvanta-update-[A-Za-z0-9_-]+$"));
    return pattern.match(name).hasMatch();
}

void SwapJournal::save(const QString &workDirectory, const FileSystem &fileSystem) const
{
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("installed"), installed}, {QStringLiteral("incoming"), incoming}})
            .toJson(QJsonDocument::Compact);
    fileSystem.writeMarker(QDir(workDirectory).filePath(workEntry::swap), json);
    // writeMarker() puts the content on disk but not the name, which needs this flush to survive a
    // power cut.
    fileSystem.flushDirectory(workDirectory);
}

SwapJournal SwapJournal::load(const QString &workDirectory)
{
    QFile file(QDir(workDirectory).filePath(workEntry::swap));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON, or a file cut off at 4096 bytes, parses to an empty object and so gives two
    // empty strings.
    const QJsonObject json = QJsonDocument::fromJson(file.read(4096)).object();
    return {json.value(QStringLiteral("installed")).toString(), json.value(QStringLiteral("incoming")).toString()};
}

bool removeWorkDirectory(const QString &workDirectory, bool keepLog)
{
    QDir work(workDirectory);
    if (!work.exists())
        return true;
    // Last to go: what tells an interrupted removal apart from an update
    // that never ran.
    const QStringList last = {workEntry::healthy, workEntry::swap, workEntry::plan, workEntry::lock};
    bool removed = true;
    const auto remove = [&](const QString &name) {
        const QFileInfo entry(work.filePath(name));
        // exists() is false for a dangling link, so the link test is needed to remove one.
        if ((entry.exists() || entry.isSymLink()) && !removeEntry(entry))
            removed = false;
    };
    remove(workEntry::incoming);
    for (const QString &name : work.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!last.contains(name) && !(keepLog && name == workEntry::log))
            remove(name);
    }
    // While the plan is still there, a removal cut short can be taken up by the next recovery; a
    // folder without a plan is passed over.
    for (const QString &name : last)
        remove(name);
    // A kept log keeps its folder too, so the result speaks only for the other entries.
    if (keepLog && work.exists(workEntry::log))
        return removed;
    if (!removed || !work.removeRecursively())
        return false;
    return true;
}

#ifdef Q_OS_WIN
namespace {

/// Windows keeps the file of a running program: an updater that finished
/// cannot remove its own copy, and leaves it (beside its log after a
/// failure) in a work directory that is otherwise gone. The next start
/// removes the copy, and the directory when nothing else is in it.
void removeLeftUpdaterCopy(const QString &workDirectory)
{
    QDir work(workDirectory);
    const QStringList entries = work.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!entries.contains(updaterFileName()))
        return;
    // Anything besides the copy and the log means the folder may still be in use, for example by
    // an update being prepared, so nothing is touched.
    for (const QString &entry : entries) {
        if (entry != updaterFileName() && entry != workEntry::log)
            return;
    }
    // Still running: the next start tries again.
    if (!work.remove(updaterFileName()))
        return;
    if (!entries.contains(workEntry::log))
        work.removeRecursively();
}

} // namespace
#endif

int recoverInterruptedUpdates(const QString &installationDirectory, const FileSystem &fileSystem,
                              const QString &skipWorkDirectory)
{
    const QString installation = canonical(installationDirectory);
    const QString parent = QFileInfo(installation).path();
    // An empty skip path stays empty and matches no candidate, since the canonical path of a
    // listed folder is not empty.
    const QString skip = skipWorkDirectory.isEmpty() ? QString() : canonical(skipWorkDirectory);
    int recovered = 0;
    const QStringList names = QDir(parent).entryList({workDirectoryPrefix.toString() + u'*'},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString work = QDir(parent).filePath(name);
        // The wildcard also admits names the pattern refuses, such as one with a dot after the
        // prefix. Links are listed as folders and are passed over here.
        if (!isWorkDirectoryName(name) || QFileInfo(work).isSymLink() || canonical(work) == skip)
            continue;
        WindowsUpdatePlan plan;
        try {
            plan = WindowsUpdatePlan::load(work);
        } catch (const std::exception &) {
#ifdef Q_OS_WIN
            removeLeftUpdaterCopy(work);
#endif
            continue; // being prepared, or only a log is left
        }
        // Installations that share a parent folder see each other's work directories; each clears
        // only its own.
        if (canonical(plan.applicationDirectory) != installation)
            continue;
        std::unique_ptr<FileSystem::Lock> lock;
        try {
            lock = fileSystem.tryLock(QDir(work).filePath(workEntry::lock));
        } catch (const UpdateFileError &error) {
            qCWarning(updateLog) << "Cannot look into the unfinished update" << name << ":" << error.what();
            continue;
        }
        if (!lock)
            continue; // its updater is still at work

        const SwapJournal journal = SwapJournal::load(work);
        // An identity moves with its folder. With a journal of installed A and incoming B, finding
        // B at the installation path means the exchange happened, and finding A means it did not.
        // This must be read before the removal deletes the journal, and it affects only the log
        // message.
        const bool swapped = journal.exists() && fileSystem.identity(installation) == journal.incoming;
        try {
            // The swap's names on disk before the other half of it goes.
            fileSystem.flushDirectory(parent);
        } catch (const UpdateFileError &error) {
            qCWarning(updateLog) << "Unfinished update" << name << "left in place:" << error.what();
            continue;
        }
        // The lock is held until the removal is over, so an updater that takes the same lock
        // cannot start work in a half-emptied folder.
        const bool removed = removeWorkDirectory(work, true);
        lock.reset();
        qCInfo(updateLog).noquote() << QStringLiteral("Unfinished update %1 to build %2 %3; its work directory %4")
                                           .arg(name)
                                           .arg(plan.build)
                                           .arg(swapped ? QStringLiteral("completed") : QStringLiteral("abandoned"),
                                                removed ? QStringLiteral("was cleared")
                                                        : QStringLiteral("could not be cleared in full"));
        if (removed)
            ++recovered;
    }
    return recovered;
}

} // namespace korvanta
