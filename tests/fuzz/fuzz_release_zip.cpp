// libFuzzer target: a downloaded release package (a ZIP archive) unpacked as
// an update unpacks it. Every archive is either unpacked or refused with
// UpdateException; nothing may ever be written outside the target folder,
// and what is written is an ordinary file or folder with the modes the
// unpacker promises. Anything else (another exception, a crash, a sanitizer
// report, a hang) is a finding.
#include "platform/platform_file_system.h"
#include "update/extract_release.h"
#include "update/update_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

/// Every path below `root`, links included, without following them.
QStringList everythingBelow(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The unpacker logs each refusal once; a million refusals say nothing new.
    QLoggingCategory::setFilterRules(QStringLiteral("korvanta.update=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A folder beside the target that nothing may touch, and the target itself.
    QTemporaryDir work;
    if (!work.isValid())
        abort();
    const QString archive = work.filePath(QStringLiteral("release.zip"));
    const QString target = work.filePath(QStringLiteral("unpacked"));
    const QString beside = work.filePath(QStringLiteral("beside"));
    QDir().mkpath(target);
    QDir().mkpath(beside);
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly))
            abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QStringList before = everythingBelow(work.path());

    try {
        korvanta::extractReleaseNow(archive, target, korvanta::platformFileSystem());
    } catch (const korvanta::UpdateException &) {
        // Refused: fine, whatever it left inside the target is removed with it.
    }

    for (const QString &path : everythingBelow(work.path())) {
        if (before.contains(path))
            continue;
        if (!path.startsWith(target + u'/'))
            abort(); // written outside the target folder
        const QFileInfo info(path);
        if (info.isSymLink())
            abort(); // a link could lead the next write anywhere
        if (info.isFile()) {
            // The *User bits repeat the owner's for whoever runs this.
            const QFile::Permissions modes =
                info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            const QFile::Permissions program = plain | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            if (modes != plain && modes != program)
                abort(); // neither 0644 nor 0755
        }
    }
    if (!everythingBelow(beside).isEmpty())
        abort();
    return 0;
}
