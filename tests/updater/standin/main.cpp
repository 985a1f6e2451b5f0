// A stand-in for the host program in the updater tests. Its behaviour comes
// from data/app.so beside it: "BUILD MODE", where MODE is
//   ack   start up as the program does (acknowledge the update, i.e. write
//         "healthy", then clear what an interrupted updater left) and exit,
//   hang  never acknowledge; stay up until killed.
// Started with --idle it plays the running old program: it sleeps until
// killed. With --probe it prints its build and exits: it can run. With
// --hold-lock PATH it takes the update lock PATH, says "locked" and keeps it
// until killed, as an updater still at work does. Copied as
// KorvantaUpdater it plays the updater the program starts: it writes its
// argument to "argument" in its working folder, then runs the steps of
// KORVANTA_STANDIN_UPDATER_SCRIPT ("touch FILE", "sleep SECONDS", separated
// by ";"). Every other start is appended to the file named by
// KORVANTA_STANDIN_LOG.
#include "platform/platform_file_system.h"
#include "update/update_handoff.h"
#include "update/update_host.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

int playUpdater(const QStringList &arguments)
{
    QFile argument(QStringLiteral("argument"));
    if (!argument.open(QIODevice::WriteOnly))
        return 1;
    argument.write(arguments.value(1).toUtf8() + '\n');
    argument.close();
    const QString script = qEnvironmentVariable("KORVANTA_STANDIN_UPDATER_SCRIPT");
    for (const QString &step : script.split(u';', Qt::SkipEmptyParts)) {
        const QString command = step.trimmed().section(u' ', 0, 0);
        QString operand = step.trimmed().section(u' ', 1);
        operand.remove(u'"');
        if (command == u"touch") {
            QFile file(operand);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                return 1;
        } else if (command == u"sleep") {
            QThread::sleep(operand.toULong());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QFileInfo(QCoreApplication::applicationFilePath()).baseName() == u"KorvantaUpdater")
        return playUpdater(app.arguments());
    if (const qsizetype hold = app.arguments().indexOf(QStringLiteral("--hold-lock")); hold > 0) {
        std::unique_ptr<korvanta::FileSystem::Lock> lock;
        try {
            lock = korvanta::platformFileSystem().tryLock(app.arguments().value(hold + 1));
        } catch (const std::exception &) {
        }
        if (!lock)
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        QThread::sleep(120);
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--idle"))) {
        QThread::sleep(120);
        return 0;
    }
    QFile behaviour(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    behaviour.open(QIODevice::ReadOnly);
    const QStringList words = QString::fromUtf8(behaviour.readAll()).simplified().split(u' ');
    const qint64 build = words.value(0).toLongLong();
    const QString mode = words.value(1);
    if (app.arguments().contains(QStringLiteral("--probe"))) {
        std::printf("%lld\n", static_cast<long long>(build));
        return build > 0 ? 0 : 1;
    }

    QFile log(qEnvironmentVariable("KORVANTA_STANDIN_LOG"));
    log.open(QIODevice::WriteOnly | QIODevice::Append);
    const auto note = [&log](const QString &line) {
        log.write(line.toUtf8() + '\n');
        log.flush();
    };
    note(QStringLiteral("started build=%1 work=%2 updateBuild=%3 error=%4")
             .arg(build)
             .arg(qEnvironmentVariable("KORVANTA_UPDATE_WORK"), qEnvironmentVariable("KORVANTA_UPDATE_BUILD"),
                  qEnvironmentVariable("KORVANTA_UPDATE_ERROR")));

    if (mode == u"hang") {
        QThread::sleep(120);
        return 0;
    }
    korvanta::UpdateHost host = korvanta::UpdateHost::running(korvanta::platformFileSystem());
    korvanta::acknowledgeWindowsUpdate(build, host);
    // Read back at once: the updater removes the work directory soon after.
    const QString work = qEnvironmentVariable("KORVANTA_UPDATE_WORK");
    QFile healthy(
        QDir(QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath()).filePath(work + "/healthy"));
    const bool acknowledged = !work.isEmpty() && healthy.open(QIODevice::ReadOnly);
    const QByteArray written = acknowledged ? healthy.readAll() : QByteArray();
    korvanta::recoverInterruptedUpdates(host);
    // The last line of a start-up: the recovery above has run.
    if (acknowledged)
        note(QStringLiteral("healthy %1").arg(QString::fromUtf8(written)));
    return 0;
}
