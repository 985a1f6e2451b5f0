// A second start meets the running copy over a local socket: whom it hands
// over to, where the socket lives, and what the running copy puts up with.
// A start blocks while it waits for its answer, so each one here runs on a
// thread of its own while this thread serves as the running copy.
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uid_t nobody = 65534;

/// Short limits, so a start that gets no answer gives up quickly.
SingleInstance::Limits quick()
{
    SingleInstance::Limits limits;
    limits.handOver = 300ms;
    return limits;
}

/// What one more start does, with this thread's event loop running
/// meanwhile: true when it handed over (and would exit), false when it
/// became the running copy.
bool start(const QString &socketPath, SingleInstance::Limits limits = quick(),
           SingleInstance::Request request = SingleInstance::Request::show)
{
    bool handedOver = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SingleInstance later(socketPath, limits);
        handedOver = later.handOverOrListen(request);
    }));
    thread->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 20'000));
    thread->wait();
    return handedOver;
}

/// A socket file as a copy that crashed leaves it: nobody listens.
void leaveStaleSocket(const QString &path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(descriptor);
}

/// Warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        lines().clear();
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                lines().append(text);
        });
    }
    ~WarningCapture() { qInstallMessageHandler(_previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler _previous;
};

/// A process of user `nobody` listening at `path` that answers every
/// connection as a running copy would.
class ForeignListener
{
public:
    explicit ForeignListener(const QString &path)
    {
        _process.start(QStringLiteral("/usr/bin/setpriv"),
                       {QStringLiteral("--reuid=%1").arg(nobody), QStringLiteral("--regid=%1").arg(nobody),
                        QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                        QStringLiteral("import socket, sys\n"
                                       "s = socket.socket(socket.AF_UNIX)\n"
                                       "s.bind(sys.argv[1]); s.listen(8)\n"
                                       "print('ready', flush=True)\n"
                                       "while True:\n"
                                       "    c, _ = s.accept(); c.recv(64); c.sendall(b'shown\\n'); c.close()\n"),
                        path});
        _ready = _process.waitForStarted() && _process.waitForReadyRead(10'000);
    }
    ~ForeignListener()
    {
        _process.kill();
        _process.waitForFinished();
    }
    bool ready() const { return _ready; }

private:
    QProcess _process;
    bool _ready = false;
};

/// Puts the named environment variables back as they were when it ends.
class EnvironmentKept
{
public:
    explicit EnvironmentKept(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            _kept.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    ~EnvironmentKept()
    {
        for (const auto &[name, value] : _kept) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> _kept;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    QString socketPath() const { return dir.filePath(QStringLiteral("korvanta.instance")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SingleInstanceTest, HandsOverOnlyToAnAnsweringCopyOfTheSameUser)
{
    // A running copy of this user: every kind of start hands over, and the
    // copy hears what it asked for.
    {
        SingleInstance running(socketPath(), quick());
        ASSERT_FALSE(running.handOverOrListen()) << "the first start runs";
        QSignalSpy asked(&running, &SingleInstance::activationRequested);
        for (const auto request :
             {SingleInstance::Request::show, SingleInstance::Request::quickAdd, SingleInstance::Request::stayHidden}) {
            EXPECT_TRUE(start(socketPath(), quick(), request));
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_EQ(asked.takeFirst().at(0).value<SingleInstance::Request>(), request);
        }
    }

    struct Case
    {
        const char *name;
        /// Puts a listener at the socket path while the returned object lives.
        std::function<std::shared_ptr<void>(const QString &path)> listener;
        /// Words the start must log about it; empty: it says nothing.
        const char *warning;
    };
    const Case cases[] = {
        {"a socket file left by a crash",
         [](const QString &path) {
             leaveStaleSocket(path);
             return std::shared_ptr<void>();
         },
         ""},
        {"a copy that takes the connection and never answers",
         [](const QString &path) {
             auto silent = std::make_shared<QLocalServer>();
             silent->setSocketOptions(QLocalServer::UserAccessOption);
             EXPECT_TRUE(silent->listen(path));
             QObject::connect(silent.get(), &QLocalServer::newConnection, silent.get(), [raw = silent.get()] {
                 while (QLocalSocket *connection = raw->nextPendingConnection())
                     Q_UNUSED(connection); // kept open, never read
             });
             return silent;
         },
         "did not answer"},
        {"a listener of another user",
         [this](const QString &) -> std::shared_ptr<void> {
             // As in a shared folder: another user could make a socket there.
             EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
             auto foreign = std::make_shared<ForeignListener>(socketPath());
             EXPECT_TRUE(foreign->ready());
             return foreign;
         },
         "held by user 65534"},
    };
    for (const Case &c : cases) {
        QFile::remove(socketPath());
        const std::shared_ptr<void> listener = c.listener(socketPath());
        WarningCapture warnings;
        EXPECT_FALSE(start(socketPath())) << c.name << ": the start must not leave as if handed over";
        const QString said = WarningCapture::lines().join(u'\n');
        if (*c.warning)
            EXPECT_TRUE(said.contains(QLatin1String(c.warning))) << c.name << ": " << said.toStdString();
        else
            EXPECT_TRUE(said.isEmpty()) << c.name << ": " << said.toStdString();
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
}

TEST_F(SingleInstanceTest, TheSocketLivesInAFolderOnlyTheUserCanReach)
{
    const EnvironmentKept kept({"XDG_RUNTIME_DIR", "TMPDIR"});
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    // Qt's own fallback runtime folder is unusable here (a file stands in
    // its place), so the program's fallback is what is checked.
    QFile blocker(QDir::temp().filePath(QStringLiteral("runtime-root")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString folder = dir.filePath(QStringLiteral("korvanta-%1").arg(::geteuid()));
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        bool used;
    };
    const Case cases[] = {
        {"absent", [] {}, true},
        {"private and ours", [&] { QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         true},
        {"a symbolic link",
         [&] {
             QDir().mkdir(dir.filePath(QStringLiteral("elsewhere")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder);
         },
         false},
        {"another user's",
         [&] {
             QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
         },
         false},
        {"open to others",
         [&] {
             QDir().mkdir(folder);
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
         },
         false},
    };
    for (const Case &c : cases) {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        c.prepare();
        const QString path = SingleInstance::defaultSocketPath();
        if (c.used) {
            EXPECT_EQ(path, folder + QStringLiteral("/korvanta.instance")) << c.name;
            struct stat info;
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << c.name;
            EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
        } else {
            EXPECT_TRUE(path.isEmpty()) << c.name << ": " << path.toStdString();
            // Without a socket there is no check: the start runs.
            EXPECT_FALSE(start(path)) << c.name;
        }
    }
}

TEST_F(SingleInstanceTest, TheRunningCopyDropsRequestsThatDoNotEndOrDoNotCome)
{
    struct Case
    {
        const char *name;
        QByteArray sent;
        std::chrono::milliseconds requestTime;
        QByteArray answered;
    };
    const Case cases[] = {
        {"a start's request", "activate\n", 1h, "shown\n"},
        {"64 bytes without a newline", QByteArray(64, 'x'), 1h, ""},
        {"400 kB without a newline", QByteArray(400'000, 'x'), 1h, ""},
        {"a line that never ends", "activ", 200ms, ""},
        {"nothing at all", "", 200ms, ""},
    };
    for (const Case &c : cases) {
        SingleInstance::Limits limits;
        limits.requestTime = c.requestTime;
        SingleInstance running(socketPath(), limits);
        ASSERT_FALSE(running.handOverOrListen());

        QLocalSocket client;
        client.connectToServer(socketPath());
        ASSERT_TRUE(client.waitForConnected(5000)) << c.name;
        client.write(c.sent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 10'000))
            << c.name << ": the connection is still open";
        EXPECT_EQ(client.readAll(), c.answered) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return running.connectionCount() == 0; }, 5000)) << c.name;
    }
}

TEST_F(SingleInstanceTest, TheRunningCopyServesOnlySoManyConnectionsAtOnce)
{
    SingleInstance::Limits limits;
    limits.maxConnections = 3;
    limits.requestTime = 1h;
    SingleInstance running(socketPath(), limits);
    ASSERT_FALSE(running.handOverOrListen());

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socketPath());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    const auto open = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto &socket) { return socket->state() == QLocalSocket::ConnectedState; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return open() == 3; }, 10'000)) << open() << " connections kept";
    EXPECT_EQ(running.connectionCount(), 3);

    // Once the held connections go, a start is served again.
    idle.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.connectionCount() == 0; }, 5000));
    QSignalSpy shown(&running, &SingleInstance::activationRequested);
    EXPECT_TRUE(start(socketPath()));
    EXPECT_EQ(shown.count(), 1);
}
