// The single instance on Windows: a per-user named pipe, reached by a later
// start of the same user and answered by the running copy.
#include "single_instance.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

TEST(SingleInstancePipe, IsNamedAfterTheUsersSecurityId)
{
    const QString name = SingleInstance::defaultSocketPath();
    EXPECT_TRUE(name.startsWith(QStringLiteral("korvanta-S-1-"))) << name.toStdString();
    EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\')) << "a pipe name, not a path";
}

TEST(SingleInstancePipe, ALaterStartHandsItsWishToTheRunningCopy)
{
    // A name of this test's own, so that nothing else running answers.
    const QString name =
        SingleInstance::defaultSocketPath() + QStringLiteral("-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance running(name);
    ASSERT_FALSE(running.handOverOrListen(SingleInstance::Request::show)) << "the first start runs";
    QSignalSpy asked(&running, &SingleInstance::activationRequested);

    // The later start blocks while it waits for the answer: it runs on a
    // thread of its own, as it would in a process of its own.
    QFuture<bool> later = QtConcurrent::run([&name] {
        SingleInstance second(name);
        return second.handOverOrListen(SingleInstance::Request::quickAdd);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.isFinished(); }, 10'000));
    EXPECT_TRUE(later.result()) << "the later start leaves";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<SingleInstance::Request>(), SingleInstance::Request::quickAdd);
}

} // namespace
