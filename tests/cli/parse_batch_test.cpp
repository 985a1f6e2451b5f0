// korvanta-cli parse over standard input: answers in blocks for a batch, and
// each answer at once for someone typing.
#include "support/cli_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace korvanta::testing;

TEST(ParseBatch, AnswersEachLineBeforeWaitingForTheNext)
{
    QProcess cli;
    cli.start(QDir(qEnvironmentVariable("KORVANTA_TEST_BIN_DIR")).filePath(QStringLiteral("src/cli/korvanta-cli")),
              {QStringLiteral("parse"), QStringLiteral("--now"), QStringLiteral("2026-05-13T10:15")});
    ASSERT_TRUE(cli.waitForStarted());
    const char *typed[] = {"tomorrow at 9 dentist\n", "no time here\r\n", "in 5 minutes"};
    const char *answers[] = {
        "{\"input\": \"tomorrow at 9 dentist\", \"text\": \"dentist\", \"due\": \"2026-05-14T09:00:00\", "
        "\"recurrence\": null}\n",
        "{\"input\": \"no time here\", \"text\": null, \"due\": null, \"recurrence\": null}\n",
        "{\"input\": \"in 5 minutes\", \"text\": \"\", \"due\": \"2026-05-13T10:20:00\", \"recurrence\": null}\n",
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(typed[i]);
        cli.write(typed[i]);
        // The writer has not closed its end: the answer must come anyway.
        QByteArray answer;
        QElapsedTimer waited;
        waited.start();
        while (!answer.endsWith('\n') && waited.elapsed() < 20'000) {
            cli.waitForReadyRead(100);
            answer += cli.readAllStandardOutput();
        }
        EXPECT_EQ(cliText(answer).toStdString(), answers[i]);
    }
    // A last line without its end of line still counts.
    cli.write(typed[2]);
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(20'000));
    EXPECT_EQ(cli.exitCode(), 0);
    EXPECT_EQ(cliText(cli.readAllStandardOutput()).toStdString(), answers[2]);
}

TEST(ParseBatch, ALargeBatchGivesOneAnswerPerLineInOrder)
{
    QString input;
    QString expected;
    for (int i = 0; i < 20'000; ++i) {
        input += QStringLiteral("task %1 at 7pm\n").arg(i);
        expected += QStringLiteral("{\"input\": \"task %1 at 7pm\", \"text\": \"task %1\", \"due\": "
                                   "\"2026-05-13T19:00:00\", \"recurrence\": null}\n")
                        .arg(i);
    }
    const CliResult r = runCli({"parse", "--now", "2026-05-13T10:15"}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out == expected) << "first difference at "
                                   << std::mismatch(r.out.begin(), r.out.end(), expected.begin()).first - r.out.begin();
}
