/*
 * Serves a small package from a loopback server, fetches it with downloadRelease and checks the
 * resulting file, the progress reports and the failure code. The fixture fixes what is expected
 * (digest, size and URL of a 4096-byte body), and the tests alter only the response or the target
 * folder. download() sets the route, waits for the task and turns an UpdateException into its
 * code, so success and failure are both compared as strings.
 */
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "update/download_release.h"
#include "update/sha256_stream.h"
#include "update/update_exception.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using testing::HttpResponse;
using testing::LoopbackHttpServer;

// One call of the progress callback. The fraction is empty while verifying; the defaulted
// comparison lets a test compare whole lists of reports.
struct Report
{
    UpdateStage stage;
    std::optional<double> fraction;
    bool operator==(const Report &) const = default;
};

class DownloadReleaseTest : public ::testing::Test
{
protected:
    DownloadReleaseTest()
    {
        body.resize(4096);
        // The fixed seed gives the same bytes on every run. The range is counted in 32-bit words,
        // 4096 / 4 = 1024, so the body size must stay a multiple of four.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / 4);
        Sha256Stream digest;
        digest.add(body);
        package.platform = QStringLiteral("linux");
        package.version = QStringLiteral("1.4.4");
        package.build = 2011;
        package.sha256 = digest.finishHex();
        package.size = body.size();
        package.url = QUrl(server.baseUrl() + "/download/updates/linux/" + package.sha256);
        // Must match the path in package.url, or the server would not answer the download with the
        // prepared response.
        path = ("/download/updates/linux/" + package.sha256).toLatin1();
    }

    HttpResponse served() const
    {
        HttpResponse response;
        response.body = body;
        return response;
    }

    /// The failure code, or "(ok)".
    QString download(const HttpResponse &response, QString directory = {})
    {
        // Set anew on each call, so one test can run many responses through the same URL.
        server.setRoute(path, response);
        try {
            const QString file = testing::await(downloadRelease(
                package, directory.isEmpty() ? dir.path() : directory,
                [this](UpdateStage stage, std::optional<double> fraction) {
                    reports.append({stage, fraction});
                },
                limits));
            // Compares against the fixture's own folder, so a call that passes another directory
            // is only fit for cases that fail.
            EXPECT_EQ(file, QDir(dir.path()).filePath("update.zip"));
            return QStringLiteral("(ok)");
        } catch (const UpdateException &error) {
            return error.code();
        }
    }

    // Hidden files are listed too, so a leftover with a leading dot would show; folders are not.
    QStringList leftBehind() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    LoopbackHttpServer server;
    QTemporaryDir dir;
    QByteArray body;
    QByteArray path;
    ReleasePackage package;
    // Roomy for a busy machine; the tests of stalls shorten the wait.
    DownloadLimits limits{5000ms, 64 * 1024};
    // Collected over all calls of download() in a test and not cleared between them.
    QList<Report> reports;
};

TEST_F(DownloadReleaseTest, StreamsVerifiesAndReportsProgress)
{
    HttpResponse response = served();
    // Four pieces of 1024 bytes give the steps of 0.25 expected below; the delay keeps them from
    // arriving as one.
    response.pieces = 4;
    response.pieceDelay = 20ms;
    // A leftover partial file must not end up in the new download: its bytes would spoil both size
    // and digest.
    QFile stale(QDir(dir.path()).filePath("package.part"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left from an earlier attempt, longer than nothing");
    stale.close();

    ASSERT_EQ(download(response), "(ok)");

    QFile file(QDir(dir.path()).filePath("update.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    EXPECT_EQ(leftBehind(), QStringList{"update.zip"});
    const QList<Report> expected = {{UpdateStage::downloading, 0.0}, {UpdateStage::downloading, 0.25},
                                    {UpdateStage::downloading, 0.5}, {UpdateStage::downloading, 0.75},
                                    {UpdateStage::downloading, 1.0}, {UpdateStage::verifying, std::nullopt}};
    EXPECT_EQ(reports, expected);
}

TEST_F(DownloadReleaseTest, RefusesWhatIsNotExactlyTheSignedPackage)
{
    struct Case
    {
        const char *what;
        // Changes a fresh copy of the good response, so no case inherits the damage of another.
        std::function<void(HttpResponse &)> bend;
        const char *code;
    };
    // Failures of the transfer give "download"; a body that arrives but does not match the package
    // gives "integrity". Without a declared length the size can only be judged from the bytes
    // received, 4097 or 4095 against 4096. The flipped bit keeps the size right and leaves the
    // digest as the only difference.
    const Case cases[] = {
        {"declared length one too many", [](HttpResponse &r) { r.contentLength = r.body.size() + 1; }, "download"},
        {"status 404", [](HttpResponse &r) { r.status = 404; }, "download"},
        {"redirect", [](HttpResponse &r) { r = testing::redirectTo("http://127.0.0.1:1/x"); }, "download"},
        {"slow to answer", [](HttpResponse &r) { r.headerDelay = 1000ms; }, "download"},
        {"stalls between pieces", [](HttpResponse &r) { r.stallAfter = 1000; }, "download"},
        {"one byte too many without a length",
         [](HttpResponse &r) {
             r.body.append('x');
             r.omitContentLength = true;
         },
         "integrity"},
        {"one byte short without a length",
         [](HttpResponse &r) {
             r.body.chop(1);
             r.omitContentLength = true;
         },
         "integrity"},
        {"another digest", [](HttpResponse &r) { r.body[100] = char(r.body[100] ^ 1); }, "integrity"},
    };
    // Must stay below the 1000 ms header delay of the slow case, and keeps the stalled case short.
    limits.stallTimeout = 300ms;
    for (const Case &c : cases) {
        HttpResponse response = served();
        c.bend(response);
        EXPECT_EQ(download(response), QString::fromUtf8(c.code)) << c.what;
        EXPECT_EQ(leftBehind(), QStringList()) << c.what;
    }
}

TEST_F(DownloadReleaseTest, StopsAtTheFirstByteBeyondTheSignedSize)
{
    HttpResponse response = served();
    response.body.append(QByteArray(1024, 'x'));
    // With a declared length of 5120 the response could be refused before its body is read, and
    // the running count would go untested.
    response.omitContentLength = true;
    response.pieces = 4; // 1280 bytes each: the fourth crosses the signed size
    response.pieceDelay = 20ms;
    EXPECT_EQ(download(response), "integrity");
    ASSERT_FALSE(reports.isEmpty());
    // Three pieces make 3840 bytes, and 3840 / 4096 = 0.9375. The fourth would bring 5120, so it
    // must be refused without a report of its own.
    EXPECT_EQ(reports.last(), (Report{UpdateStage::downloading, 0.9375}));
    EXPECT_EQ(leftBehind(), QStringList());
}

TEST_F(DownloadReleaseTest, FileSystemFailuresArePermission)
{
    // The target folder is expected to exist; it is not created on the way.
    EXPECT_EQ(download(served(), QDir(dir.path()).filePath("missing")), "permission");

    // A name that cannot be opened for writing, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkdir("package.part"));
    EXPECT_EQ(download(served()), "permission");
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("update.zip")));
}

} // namespace
} // namespace korvanta
