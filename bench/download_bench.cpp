// Downloading and verifying a release package from a loopback server, against
// sha256sum reading the same file, and the peak memory of one download for a
// 16 MiB and a 256 MiB package (each measured in a fresh process).
//
//   download_bench                      the benchmarks
//   download_bench --peak-memory-mib N  one download of an N MiB package;
//                                       prints the peak resident size in KiB
#include "update/download_release.h"
#include "update/sha256_stream.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace korvanta;

namespace {

/// A package of `mib` MiB of random bytes in /tmp, made once per size.
QString packageFile(int mib)
{
    const QString path = QStringLiteral("/tmp/korvanta-bench-package-%1.zip").arg(mib);
    // The size decides whether a file is reused: 16 MiB must be exactly 16 777 216 bytes. A
    // missing file reports 0 and a half-written one falls short, so both are written anew.
    if (QFileInfo(path).size() == qint64(mib) << 20)
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < mib; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        file.write(chunk);
    }
    return path;
}

/// Serves one file to every GET, from its own thread, streaming it with the
/// socket's back-pressure so the server holds little memory itself.
class FileServer : public QObject
{
public:
    explicit FileServer(QString path) : _path(std::move(path))
    {
        _thread.start();
        moveToThread(&_thread);
        // The blocking call makes the constructor return only after _listen has run in the
        // server's thread, so port() can be read from the creating thread without a lock.
        QMetaObject::invokeMethod(
            this, [this] { _listen(); }, Qt::BlockingQueuedConnection);
    }

    ~FileServer() override
    {
        // The listening server has to be destroyed in the thread it lives in, and that thread's
        // event loop must still run to do it. Hence this comes before quit(), and wait() comes
        // before the QThread member is destroyed.
        QMetaObject::invokeMethod(
            this, [this] { _server.reset(); }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }

    quint16 port() const { return _port; }

private:
    void _listen()
    {
        _server = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, which is then read back.
        _server->listen(QHostAddress::LocalHost, 0);
        _port = _server->serverPort();
        connect(_server.get(), &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = _server->nextPendingConnection())
                _serve(socket);
        });
    }

    void _serve(QTcpSocket *socket)
    {
        auto file = std::make_shared<QFile>(_path);
        file->open(QIODevice::ReadOnly);
        auto headerSent = std::make_shared<bool>(false);
        // Tops up the socket until at least 1 MiB is unsent, then returns; bytesWritten calls it
        // again as data leaves. Reads are 256 KiB, so the file data waiting stays below 1.25 MiB
        // whatever the package size.
        const auto pump = [socket, file] {
            QByteArray buffer(256 * 1024, Qt::Uninitialized);
            while (socket->bytesToWrite() < 1 << 20) {
                const qint64 n = file->read(buffer.data(), buffer.size());
                if (n <= 0) {
                    // At the end of the file the socket closes only after its pending bytes are
                    // written.
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(buffer.constData(), n);
            }
        };
        connect(socket, &QTcpSocket::readyRead, socket, [socket, file, headerSent, pump] {
            socket->readAll();
            // A request may arrive in several pieces, but only the first may trigger the header,
            // or a second one would land in the middle of the body.
            if (*headerSent)
                return;
            *headerSent = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(file->size())
                          + "\r\nConnection: close\r\n\r\n");
            pump();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        // Deleting the socket also drops its connections and the lambdas they hold, which releases
        // the last references to the file.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QString _path;
    QThread _thread;
    std::unique_ptr<QTcpServer> _server;
    quint16 _port = 0;
};

ReleasePackage packageFor(const QString &path, quint16 port)
{
    // Size and hash are taken from the file itself, so verification has true values to compare
    // with. The hashing happens here, before any timed loop.
    ReleasePackage package;
    package.platform = QStringLiteral("linux");
    package.version = QStringLiteral("1.0.0");
    package.build = 1;
    package.size = QFileInfo(path).size();
    package.sha256 = Sha256Stream::fileHex(path);
    package.url = QUrl(QStringLiteral("http://127.0.0.1:%1/download/updates/linux/%2").arg(port).arg(package.sha256));
    return package;
}

/// Runs one download to completion; aborts the benchmark on failure.
void downloadOnce(const ReleasePackage &package, const QString &directory)
{
    QEventLoop loop;
    bool done = false;
    QString failure;
    // The closure has a name because the coroutine reaches its captures through it after
    // suspending; a temporary closure would be gone by then.
    const auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await downloadRelease(package, directory, {});
        } catch (const std::exception &error) {
            // The error is kept in a string so that the lines after the try block still run; if it
            // escaped, nothing would stop the event loop.
            failure = QString::fromUtf8(error.what());
        }
        done = true;
        loop.quit();
    };
    auto task = run();
    // The task starts running at once and may finish without suspending. Its quit() would then
    // come before exec(), and the loop would wait forever.
    if (!done)
        loop.exec();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(failure));
        std::exit(1);
    }
    // Removed so that the next iteration does not find the previous package in the directory.
    QFile::remove(QDir(directory).filePath(QStringLiteral("update.zip")));
}

void BM_DownloadRelease(benchmark::State &state)
{
    const QString path = packageFile(int(state.range(0)));
    FileServer server(path);
    const ReleasePackage package = packageFor(path, server.port());
    QTemporaryDir target;
    for (auto _ : state)
        downloadOnce(package, target.path());
    state.SetBytesProcessed(int64_t(state.iterations()) * package.size);
}
// Wall time is used because much of the work is done outside the benchmark's own thread, where its
// CPU time would not show it.
BENCHMARK(BM_DownloadRelease)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256sum(benchmark::State &state)
{
    const QString path = packageFile(int(state.range(0)));
    for (auto _ : state) {
        QProcess sha256sum;
        sha256sum.start(QStringLiteral("sha256sum"), {path});
        sha256sum.waitForFinished(-1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(state.range(0)) << 20));
}
BENCHMARK(BM_Sha256sum)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// Peak resident memory of a fresh process doing one download of this size.
void BM_PeakMemory(benchmark::State &state)
{
    // Made here first, so the child finds the file ready and its peak does not include generating
    // it.
    packageFile(int(state.range(0)));
    double peakKiB = 0;
    for (auto _ : state) {
        QProcess child;
        // The program starts itself again with the flag that main checks. The peak resident size
        // of a process never goes down, so a 16 MiB run after a 256 MiB one in the same process
        // would report the larger peak.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory-mib"), QString::number(state.range(0))});
        child.waitForFinished(-1);
        peakKiB = child.readAllStandardOutput().trimmed().toDouble();
    }
    state.counters["peak_rss_MiB"] = peakKiB / 1024.0;
}
BENCHMARK(BM_PeakMemory)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int peakMemoryMode(int mib)
{
    const QString path = packageFile(mib);
    // The server runs inside the measured process, so its buffers and thread count towards the
    // peak too.
    FileServer server(path);
    const ReleasePackage package = packageFor(path, server.port());
    QTemporaryDir target;
    downloadOnce(package, target.path());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. The parent parses the whole of standard output as one number,
    // so nothing else may be printed there.
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Checked before the benchmark library sees the arguments, so the child runs no benchmarks.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--peak-memory-mib")); at > 0)
        return peakMemoryMode(arguments.value(at + 1).toInt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
