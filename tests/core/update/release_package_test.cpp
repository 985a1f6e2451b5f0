/*
 * Signs manifests with a key pair made for the test and checks what ReleasePackage accepts and
 * with which code it refuses. ReleaseSigner supplies both the signed envelope and the endpoint
 * with the matching public key, so an unaltered envelope verifies. Tests that change the envelope
 * after signing expect "signature"; tests that change the manifest before signing reach the field
 * checks and expect "manifest". ExactJson, which keeps integers apart from fractions, is tested on
 * its own at the end.
 */
#include "update/exact_json.h"
#include "update/release_package.h"
#include "update/update_exception.h"
#include "update_fixtures.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvanta {
namespace {

using testing::ReleaseSigner;

// Turns the outcome into text, so acceptance and refusal can be compared in one table. An
// exception of another type is not caught and fails the test.
QString failureCode(const std::function<void()> &body)
{
    try {
        body();
    } catch (const UpdateException &error) {
        return error.code();
    }
    return QStringLiteral("(accepted)");
}

class ReleasePackageTest : public ::testing::Test
{
protected:
    // Signs the payload as it is given, so the signature holds even for a bent manifest and the
    // code tells about the content.
    QString verifyCode(const QByteArray &payload) const
    {
        return failureCode([&] { ReleasePackage::verifyEnvelope(signer.sign(payload), signer.endpoint()); });
    }

    // Its key is generated with the fixture, so each test signs with a key of its own.
    ReleaseSigner signer;
};

TEST_F(ReleasePackageTest, AcceptsASignedManifestAndKeepsItsFields)
{
    // 314'572'800 is 300 * 1024 * 1024, the largest size that the field checks below accept.
    auto fields = signer.manifest(QStringLiteral("1.4.4"), 2011, QString(64, u'c'), 314'572'800);
    fields.notes = {{QStringLiteral("en"), QStringLiteral("Faster sync")},
                    {QStringLiteral("fr"), QStringLiteral("Synchro plus rapide")}};
    const QString envelope = QString::fromUtf8(signer.sign(fields.toJson()));

    // Goes through the awaitable verify, which takes the envelope as text; the tests of refusals
    // call verifyEnvelope directly.
    const ReleasePackage package = testing::await(ReleasePackage::verify(envelope, signer.endpoint()));

    EXPECT_EQ(package.platform, QStringLiteral("linux"));
    EXPECT_EQ(package.version, QStringLiteral("1.4.4"));
    EXPECT_EQ(package.build, 2011);
    EXPECT_EQ(package.size, 314'572'800);
    EXPECT_EQ(package.sha256, QString(64, u'c'));
    EXPECT_EQ(package.url.toString(), signer.baseUrl + "/download/updates/linux/" + QString(64, u'c'));
    EXPECT_EQ(package.notes, fields.notes);
}

TEST_F(ReleasePackageTest, RefusesASignatureThatDoesNotHold)
{
    const QByteArray payload = signer.manifest().toJson();
    QByteArray envelope = signer.sign(payload);

    // One byte of the payload changed after signing.
    QByteArray changed = payload;
    // If this text or the base64 below were not found, the envelope would stay as signed and the
    // test would fail with "(accepted)".
    changed.replace("\"build\":2011", "\"build\":2012");
    QByteArray tampered = envelope;
    tampered.replace(payload.toBase64(), changed.toBase64());
    EXPECT_EQ(failureCode([&] { ReleasePackage::verifyEnvelope(tampered, signer.endpoint()); }), "signature");

    // The signature is checked before anything in the manifest: even a
    // manifest that is not JSON at all reports "signature".
    QByteArray garbage = envelope;
    garbage.replace(payload.toBase64(), QByteArray("not json").toBase64());
    EXPECT_EQ(failureCode([&] { ReleasePackage::verifyEnvelope(garbage, signer.endpoint()); }), "signature");

    // Signed with another key.
    const ReleaseSigner stranger;
    // The stranger's signature is sound for its own key, but the endpoint carries the public key
    // of signer.
    EXPECT_EQ(failureCode([&] { ReleasePackage::verifyEnvelope(stranger.sign(payload), signer.endpoint()); }),
              "signature");
}

TEST_F(ReleasePackageTest, RefusesMalformedEnvelopesAsManifestDefects)
{
    const QByteArray good = signer.sign(signer.manifest().toJson());
    // The rows go from no JSON at all, through a missing, mistyped or undecodable field, to text
    // after the object. The last row pads a good envelope to good.size() + (maxEnvelopeBytes -
    // good.size() + 1), one byte past the limit, so only its length can be at fault.
    const QByteArray cases[] = {
        "",
        "[]",
        "{\"payload\":\"eyJ9\"}",
        "{\"payload\":5,\"signature\":\"AAAA\"}",
        "{\"payload\":\"***\",\"signature\":\"AAAA\"}",
        good + "x",
        good + QByteArray(ReleasePackage::maxEnvelopeBytes - good.size() + 1, ' '),
    };
    // The failure message shows only the first 80 bytes, since the padded envelope is as long as
    // the limit allows and more.
    for (const QByteArray &envelope : cases) {
        EXPECT_EQ(failureCode([&] { ReleasePackage::verifyEnvelope(envelope, signer.endpoint()); }), "manifest")
            << envelope.left(80).constData();
    }
    // Padding up to exactly the limit is still read.
    const QByteArray atLimit = good + QByteArray(ReleasePackage::maxEnvelopeBytes - good.size(), ' ');
    EXPECT_EQ(failureCode([&] { ReleasePackage::verifyEnvelope(atLimit, signer.endpoint()); }), "(accepted)");
}

// One change to a valid manifest: bend gets the JSON text and returns the altered text, and code
// is what failureCode must then report.
struct ManifestCase
{
    const char *what;
    std::function<QByteArray(QByteArray)> bend;
    const char *code;
};

TEST_F(ReleasePackageTest, ChecksEveryManifestField)
{
    // The same 64 letters are the default digest of signer.manifest(), so searches for the digest
    // and the URL find their text in the manifest.
    const QString digest(64, u'a');
    const QString url = signer.endpoint().downloadUrl(digest);
    // Makes a bend function that swaps one piece of text. If the piece were not found the manifest
    // would stay valid, so a row that expects "manifest" would fail and show it.
    const auto replace = [](const char *from, QByteArray to) {
        return [from, to](QByteArray json) { return json.replace(from, to); };
    };
    // Numbers are judged by how they are written: 2011.0 and 2.011e3 both equal 2011 but are
    // refused as a build, while schema 1.0 is taken as 1. 9223372036854775808 is one more than a
    // qint64 holds, and 314572801 one more than the size limit. Keys that are not known are
    // ignored.
    const ManifestCase cases[] = {
        {"as signed", [](QByteArray json) { return json; }, "(accepted)"},
        {"schema 2", replace("\"schema\":1", "\"schema\":2"), "manifest"},
        {"schema 1.0", replace("\"schema\":1", "\"schema\":1.0"), "(accepted)"},
        {"no schema", replace("\"schema\":1,", ""), "manifest"},
        {"platform macos", replace("\"platform\":\"linux\"", "\"platform\":\"macos\""), "manifest"},
        {"platform unknown", replace("\"platform\":\"linux\"", "\"platform\":\"beos\""), "manifest"},
        {"version 1.4", replace("\"version\":\"1.4.4\"", "\"version\":\"1.4\""), "manifest"},
        {"version v1.4.4", replace("\"version\":\"1.4.4\"", "\"version\":\"v1.4.4\""), "manifest"},
        {"build 0", replace("\"build\":2011", "\"build\":0"), "manifest"},
        {"build with a fraction", replace("\"build\":2011", "\"build\":2011.0"), "manifest"},
        {"build with an exponent", replace("\"build\":2011", "\"build\":2.011e3"), "manifest"},
        {"build as text", replace("\"build\":2011", "\"build\":\"2011\""), "manifest"},
        {"build past 64 bits", replace("\"build\":2011", "\"build\":9223372036854775808"), "manifest"},
        {"size 0", replace("\"size\":1024", "\"size\":0"), "manifest"},
        {"size at the limit", replace("\"size\":1024", "\"size\":314572800"), "(accepted)"},
        {"size one past the limit", replace("\"size\":1024", "\"size\":314572801"), "manifest"},
        {"size with a fraction", replace("\"size\":1024", "\"size\":1024.5"), "manifest"},
        {"upper-case digest",
         [&](QByteArray json) { return json.replace(digest.toLatin1(), QString(64, u'A').toLatin1()); }, "manifest"},
        {"short digest", replace("\"sha256\":\"aaaa", "\"sha256\":\"aaa"), "manifest"},
        {"url on another host",
         [&](QByteArray json) { return json.replace("updates.example.org", "evil.example.org"); }, "manifest"},
        {"url outside the download area",
         [&](QByteArray json) { return json.replace("/download/updates/", "/uploads/"); }, "manifest"},
        {"url naming another digest",
         [&](QByteArray json) {
             // Only the URL has "linux/" before the digest, so the sha256 field keeps its letters
             // and the two no longer agree.
             return json.replace(("linux/" + digest).toLatin1(), ("linux/" + QString(64, u'b')).toLatin1());
         },
         "manifest"},
        {"url over http", [&](QByteArray json) { return json.replace("https://", "http://"); }, "manifest"},
        {"url with a query", [&](QByteArray json) { return json.replace(url.toLatin1(), (url + "?x=1").toLatin1()); },
         "manifest"},
        {"missing url", [&](QByteArray json) { return json.replace(",\"url\":\"" + url.toLatin1() + '"', ""); },
         "manifest"},
        {"unknown keys", replace("\"schema\":1", "\"schema\":1,\"channel\":\"beta\""), "(accepted)"},
        {"not an object", [](QByteArray) { return QByteArray("[1]"); }, "manifest"},
        {"not UTF-8", replace("\"version\":\"1.4.4\"", "\"version\":\"1.4.4\xff\""), "manifest"},
    };
    // Each row bends a fresh manifest, so changes do not add up.
    for (const ManifestCase &c : cases)
        EXPECT_EQ(verifyCode(c.bend(signer.manifest().toJson())), QString::fromUtf8(c.code)) << c.what;
}

TEST_F(ReleasePackageTest, TakesOnlyTextNotesInTheThreeLanguages)
{
    // Dropping the closing brace lets the notes be added by hand as raw JSON, with values that the
    // QString map in ManifestFields could not hold.
    QByteArray json = signer.manifest().toJson();
    json.chop(1);
    json += ",\"notes\":{\"ru\":\"Привет\",\"en\":5,\"fr\":\"Salut\",\"de\":\"Hallo\"}}";
    // checkManifest reads the bare manifest, so no envelope or signature is needed. "en" is
    // dropped because its value is a number and "de" although its value is text; neither makes the
    // manifest fail.
    const ReleasePackage package = ReleasePackage::checkManifest(json, signer.endpoint());
    EXPECT_EQ(package.notes, (QMap<QString, QString>{{"ru", "Привет"}, {"fr", "Salut"}}));

    QByteArray noObject = signer.manifest().toJson();
    noObject.chop(1);
    // Notes of the wrong type count as no notes, and the release is still accepted.
    noObject += ",\"notes\":\"see the web site\"}";
    EXPECT_TRUE(ReleasePackage::checkManifest(noObject, signer.endpoint()).notes.isEmpty());
}

TEST(ExactJsonTest, KeepsLargeIntegersExactAndTellsThemFromFractions)
{
    const ExactJson json =
        ExactJson::parse(R"({"big":9007199254740993,"neg":-42,"frac":1.0,"exp":1e2,"s":"a\u00e9\n"})");
    EXPECT_EQ(json.member(u"big")->integer(), 9007199254740993LL);
    EXPECT_EQ(json.member(u"neg")->integer(), -42);
    // 1.0 and 1e2 are whole in value, yet integer() gives nothing for them because of their
    // fraction and exponent; number() still reads 1.0.
    EXPECT_EQ(json.member(u"frac")->integer(), std::nullopt);
    EXPECT_EQ(json.member(u"frac")->number(), 1.0);
    EXPECT_EQ(json.member(u"exp")->integer(), std::nullopt);
    EXPECT_EQ(json.member(u"s")->string(), QStringLiteral("aé\n"));

    // In turn: no value, a cut-off object, a leading zero, a trailing comma, a missing comma, a
    // raw control character, a cut-off word, a second value, a lone minus and an unknown escape.
    for (const char *bad :
         {"", "{", "{\"a\":01}", "{\"a\":1,}", "[1 2]", "{\"a\":\"\x01\"}", "nul", "1 1", "{\"a\":-}", "\"\\x\""}) {
        EXPECT_THROW(ExactJson::parse(bad), ExactJson::ParseError) << bad;
    }
    // Ten thousand open brackets must also end in an ordinary ParseError, despite the depth.
    EXPECT_THROW(ExactJson::parse(QByteArray(10'000, '[')), ExactJson::ParseError);
}

} // namespace
} // namespace korvanta
