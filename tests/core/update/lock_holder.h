#pragma once

// Another process that holds an update lock until it is killed, as an
// updater still at work does: the updater tests' stand-in program.
#include <QDir>
#include <QProcess>
#include <QString>

namespace korvanta::testing {

class LockHolder
{
public:
    /// Starts the holder of the lock file `path`; `holding()` says when it
    /// has the lock.
    explicit LockHolder(const QString &path)
    {
        QString program = QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR"))
                              .filePath(QStringLiteral("tests/updater/standin/korvanta-standin"));
#ifdef Q_OS_WIN
        program += QStringLiteral(".exe");
#endif
        _process.start(program, {QStringLiteral("--hold-lock"), path});
    }
    ~LockHolder()
    {
        kill();
    }

    /// Waits until the holder has taken the lock; false when it could not.
    bool holding()
    {
        while (!_process.canReadLine() && _process.waitForReadyRead(20'000)) {
        }
        return _process.canReadLine() && _process.readLine().trimmed() == "locked";
    }

    /// Ends the holder abruptly (SIGKILL, TerminateProcess), as a crash would.
    void kill()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

private:
    QProcess _process;
};

} // namespace korvanta::testing
