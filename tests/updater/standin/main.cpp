// A stand-in for the host program in the updater tests. Its behaviour comes
// from data/app.so beside it: "BUILD MODE", where MODE is
//   ack   acknowledge the update (write "healthy") and exit,
//   hang  never acknowledge; stay up until killed.
// Started with --idle it plays the running old program: it sleeps until
// killed. Every start is appended to the file named by KORVANTA_STANDIN_LOG.
#include "update/update_host.h"
#include "update/windows_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--idle"))) {
        QThread::sleep(120);
        return 0;
    }
    QFile behaviour(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    behaviour.open(QIODevice::ReadOnly);
    const QStringList words = QString::fromUtf8(behaviour.readAll()).simplified().split(u' ');
    const qint64 build = words.value(0).toLongLong();
    const QString mode = words.value(1);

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
    korvanta::UpdateHost host = korvanta::UpdateHost::running();
    korvanta::acknowledgeWindowsUpdate(build, host);
    const QString work = qEnvironmentVariable("KORVANTA_UPDATE_WORK");
    QFile healthy(QDir(QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath()).filePath(work + "/healthy"));
    if (!work.isEmpty() && healthy.open(QIODevice::ReadOnly))
        note(QStringLiteral("healthy %1").arg(QString::fromUtf8(healthy.readAll())));
    return 0;
}
