// The single instance on Windows: a per-user named pipe, reached by a later
// start of the same user and answered by the running copy.
#include "single_instance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

QString sidText(PSID sid)
{
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return {};
    const QString result = QString::fromWCharArray(text);
    LocalFree(text);
    return result;
}

class SingleInstancePipe : public ::testing::Test
{
protected:
    /// This user's security id, as the pipe's name carries it.
    QString user() const { return SingleInstance::defaultSocketPath().mid(int(qstrlen("korvanta-"))); }

    /// Runs a later start on a thread of its own (it blocks while it waits
    /// for the answer, as it would in a process of its own) and returns
    /// whether it handed over.
    bool laterStart(SingleInstance::Request request, const QString &requiredPeerUser = {})
    {
        QFuture<bool> later = QtConcurrent::run([this, request, requiredPeerUser] {
            SingleInstance second(name);
            second.setRequiredPeerUser(requiredPeerUser);
            return second.handOverOrListen(request);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return later.isFinished(); }, 10'000));
        return later.isFinished() && later.result();
    }

    // A name of this test's own, so that nothing else running answers.
    const QString name =
        SingleInstance::defaultSocketPath() + QStringLiteral("-test-%1").arg(QCoreApplication::applicationPid());
};

TEST_F(SingleInstancePipe, IsNamedAfterTheUsersSecurityId)
{
    const QString name = SingleInstance::defaultSocketPath();
    EXPECT_TRUE(name.startsWith(QStringLiteral("korvanta-S-1-"))) << name.toStdString();
    EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\')) << "a pipe name, not a path";
}

TEST_F(SingleInstancePipe, ALaterStartHandsItsWishToTheRunningCopy)
{
    SingleInstance running(name);
    ASSERT_FALSE(running.handOverOrListen(SingleInstance::Request::show)) << "the first start runs";
    QSignalSpy asked(&running, &SingleInstance::activationRequested);

    EXPECT_TRUE(laterStart(SingleInstance::Request::quickAdd)) << "the later start leaves";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<SingleInstance::Request>(), SingleInstance::Request::quickAdd);
}

// Wine has one user, so the copy of another user is played by requiring
// another user of the peer: the identity compared is still the one Windows
// gives for the process serving the pipe, read from its token.
TEST_F(SingleInstancePipe, ALaterStartSendsNothingToACopyOfAnotherUserAndRunsItself)
{
    SingleInstance running(name);
    ASSERT_FALSE(running.handOverOrListen(SingleInstance::Request::show));
    QSignalSpy asked(&running, &SingleInstance::activationRequested);

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    const bool handedOver = laterStart(SingleInstance::Request::show, QStringLiteral("S-1-5-21-1-2-3-1001"));
    qInstallMessageHandler(previous);

    EXPECT_FALSE(handedOver) << "it runs as the running copy itself";
    QTest::qWait(300);
    EXPECT_EQ(asked.size(), 0) << "the other user's copy was asked nothing";
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("held by user %1, not by this user").arg(user())))
        << "the identity read from the serving process: " << warnings.first().toStdString();
}

// What the system enforces from the pipe's security descriptor cannot be
// seen under wine, which lets anyone open any pipe; the descriptor itself
// is what Windows would enforce.
TEST_F(SingleInstancePipe, OnlyTheUserAndTheSystemMayOpenThePipe)
{
    SingleInstance running(name);
    ASSERT_FALSE(running.handOverOrListen(SingleInstance::Request::show));
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(5000));

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(reinterpret_cast<HANDLE>(socket.socketDescriptor()), SE_KERNEL_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                              &descriptor),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(sidText(owner), user());
    ASSERT_NE(dacl, nullptr) << "a missing access list would admit everyone";
    int userEntries = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER *entry = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void **>(&entry)));
        ASSERT_EQ(entry->AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        const QString who = sidText(&reinterpret_cast<ACCESS_ALLOWED_ACE *>(entry)->SidStart);
        EXPECT_TRUE(who == user() || who == QStringLiteral("S-1-5-18"))
            << "entry " << i << " admits " << who.toStdString();
        userEntries += who == user();
    }
    EXPECT_GE(userEntries, 1) << "the user may open it";
    LocalFree(descriptor);
}

} // namespace
