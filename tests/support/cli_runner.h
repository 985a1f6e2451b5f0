#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace korvanta::testing {

struct CliResult
{
    int exitCode = -1;
    /// Standard output and error as text (see cliText).
    QString out;
    QString err;
    /// Standard output byte for byte, for output whose line ends are its
    /// format's own (iCalendar's CR LF).
    QByteArray rawOut;
};

/// korvanta-cli's output as text, each line ended by "\n" (a Windows
/// console program ends its lines with "\r\n").
QString cliText(QByteArray output);

/// Runs the built korvanta-cli with `arguments` (and `input` on standard
/// input) and waits for it; the environment is the test's own plus `extra`.
CliResult runCli(const QStringList &arguments, const QString &input = {}, const QProcessEnvironment &extra = {});

} // namespace korvanta::testing
