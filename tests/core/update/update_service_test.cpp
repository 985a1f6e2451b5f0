/*
 * Runs update checks over real HTTP against a loopback server and compares the status and release
 * details that come back. A test first puts a signed manifest, or a spoiled copy of one, on the
 * platform's route, then check() builds a fresh service and waits for its answer. The service
 * takes the fixture's limits as they stand at that moment, so routes and limits have to be set
 * before the call.
 */
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "update/update_service.h"
#include "update_fixtures.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using testing::HttpResponse;
using testing::LoopbackHttpServer;
using testing::ReleaseSigner;

class UpdateServiceTest : public ::testing::Test
{
protected:
    UpdateServiceTest() { signer.baseUrl = server.baseUrl(); }

    /// Serves a signed manifest for `build` at the check address.
    void publish(qint64 build, const QMap<QString, QString> &notes = {}, int pieces = 1)
    {
        // The version is fixed, so against the default installed 1.4.3+2010 the build alone
        // decides: 2010 is up to date, 2011 is an update.
        auto fields = signer.manifest(QStringLiteral("1.4.3"), build);
        fields.notes = notes;
        HttpResponse response;
        response.body = signer.sign(fields.toJson());
        response.pieces = pieces;
        server.setRoute("/api/updates/linux", response);
    }

    UpdateCheckResult check(AppLang lang = AppLang::en, QString installed = QStringLiteral("1.4.3+2010"))
    {
        // The service is local to this call, so the result has to be awaited before it goes out of
        // scope.
        UpdateService service(
            signer.endpoint(), [installed] { return installed; }, limits);
        return testing::await(service.checkForUpdates(lang));
    }

    LoopbackHttpServer server;
    ReleaseSigner signer;
    // Roomy for a busy machine; the tests of stalls shorten the waits.
    UpdateCheckLimits limits{5000ms, 5000ms};
};

TEST_F(UpdateServiceTest, ComparesTheSignedReleaseWithTheInstalledOne)
{
    publish(2010);
    UpdateCheckResult result = check();
    EXPECT_EQ(result.status, UpdateStatus::upToDate);
    ASSERT_TRUE(result.info);
    // The build is split off: installed 1.4.3+2010 is reported as 1.4.3.
    EXPECT_EQ(result.info->installedVersion, QStringLiteral("1.4.3"));

    publish(2011, {}, 4);
    result = check();
    EXPECT_EQ(result.status, UpdateStatus::updateAvailable);
    // ASSERT rather than EXPECT, since the next lines dereference info.
    ASSERT_TRUE(result.info);
    EXPECT_EQ(result.info->package.build, 2011);
    EXPECT_EQ(result.info->notes, std::nullopt);

    // One plain GET of the platform's address: no query, nothing of ours.
    const QByteArray head = server.requests().last();
    // Matching through the end of the request line leaves no room for a query after the path.
    EXPECT_TRUE(head.startsWith("GET /api/updates/linux HTTP/1.1\r\n")) << head.constData();
    EXPECT_FALSE(head.contains("lang")) << head.constData();
}

TEST_F(UpdateServiceTest, PicksNotesInTheInterfaceLanguageThenEnglishThenRussian)
{
    struct Case
    {
        QMap<QString, QString> notes;
        AppLang lang;
        std::optional<QString> shown;
    };
    // The last case has notes only in French for an English interface: French is no fallback, so
    // none are shown.
    const Case cases[] = {
        {{{"fr", "Salut"}, {"en", "Hello"}}, AppLang::fr, QStringLiteral("Salut")},
        {{{"ru", "Привет"}, {"en", "Hello"}}, AppLang::fr, QStringLiteral("Hello")},
        {{{"ru", "Привет"}}, AppLang::fr, QStringLiteral("Привет")},
        {{{"fr", "Salut"}}, AppLang::en, std::nullopt},
    };
    for (const Case &c : cases) {
        publish(2011, c.notes);
        const UpdateCheckResult result = check(c.lang);
        ASSERT_EQ(result.status, UpdateStatus::updateAvailable);
        EXPECT_EQ(result.info->notes, c.shown);
    }
}

TEST_F(UpdateServiceTest, AnyDefectGivesError)
{
    publish(2011);
    // Each case spoils its own copy of this valid answer, so one defect is tested at a time.
    const HttpResponse good = [&] {
        HttpResponse r;
        r.body = signer.sign(signer.manifest(QStringLiteral("1.4.3"), 2011).toJson());
        return r;
    }();
    struct Case
    {
        const char *what;
        std::function<void(HttpResponse &)> bend;
    };
    const Case cases[] = {
        {"status 500", [](HttpResponse &r) { r.status = 500; }},
        {"status 204", [](HttpResponse &r) { r.status = 204; }},
        {"redirect", [&](HttpResponse &r) { r = testing::redirectTo((server.baseUrl() + "/elsewhere").toLatin1()); }},
        {"16 385 bytes", [](HttpResponse &r) { r.body += QByteArray(16'385 - r.body.size(), ' '); }},
        {"16 385 bytes without a length",
         [](HttpResponse &r) {
             // Trailing spaces leave the JSON valid, so only the size is at fault: a 1,000-byte
             // body gets 15,385 spaces. With no length announced, the excess shows only while the
             // body is read.
             r.body += QByteArray(16'385 - r.body.size(), ' ');
             r.omitContentLength = true;
         }},
        {"slow to answer", [](HttpResponse &r) { r.headerDelay = 1000ms; }},
        {"stalls in the body", [](HttpResponse &r) { r.stallAfter = 10; }},
        {"not UTF-8", [](HttpResponse &r) { r.body.append("\xff"); }},
        {"signed by a stranger",
         [](HttpResponse &r) { r.body = ReleaseSigner().sign(ReleaseSigner().manifest().toJson()); }},
    };
    // A valid release waits at the redirect's target, so following it would give an update instead
    // of an error.
    server.setRoute("/elsewhere", good);
    // Shorter than the 1000 ms header delay, so that case runs out of time, and the stalled one
    // ends quickly.
    limits = UpdateCheckLimits{300ms, 300ms};
    for (const Case &c : cases) {
        HttpResponse response = good;
        c.bend(response);
        server.setRoute("/api/updates/linux", response);
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.status, UpdateStatus::error) << c.what;
        EXPECT_FALSE(result.info) << c.what;
    }
    EXPECT_EQ(server.hits("/elsewhere"), 0) << "a redirect must not be followed";

    // Exactly 16 384 bytes is read.
    limits = UpdateCheckLimits{};
    HttpResponse atLimit = good;
    // One byte fewer than the refused size, with the same harmless padding, which pins the limit
    // from both sides.
    atLimit.body += QByteArray(16'384 - atLimit.body.size(), ' ');
    server.setRoute("/api/updates/linux", atLimit);
    EXPECT_EQ(check().status, UpdateStatus::updateAvailable);

    // An installed version that cannot be read is an error too.
    EXPECT_EQ(check(AppLang::en, QStringLiteral("1.4.3")).status, UpdateStatus::error);
}

TEST_F(UpdateServiceTest, AClosedServiceAnswersError)
{
    // A newer valid release is on offer, so the error can come only from the disposed service.
    publish(2011);
    UpdateService service(
        signer.endpoint(), [] { return QStringLiteral("1.4.3+2010"); }, limits);
    // The later check must still complete with a result, or the await would have nothing to
    // return.
    service.dispose();
    EXPECT_EQ(testing::await(service.checkForUpdates(AppLang::en)).status, UpdateStatus::error);
}

} // namespace
} // namespace korvanta
