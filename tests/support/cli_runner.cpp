#include "support/cli_runner.h"

#include <QDir>
#include <QProcess>

namespace korvanta::testing {

QString cliText(QByteArray output)
{
#ifdef Q_OS_WIN
    output.replace("\r\n", "\n");
#endif
    return QString::fromUtf8(output);
}

CliResult runCli(const QStringList &arguments, const QString &input, const QProcessEnvironment &extra)
{
    const QString program =
        QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(QStringLiteral("src/cli/korvanta-cli"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    const QByteArray out = process.readAllStandardOutput();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, cliText(out),
            cliText(process.readAllStandardError()), out};
}

} // namespace korvanta::testing
