// The one rule for text that reaches the server's store, on both roads: the
// sync push refuses what breaks it, with a 400 naming the field; the chat
// cleans it (telegram_bot_test.cpp).
#include "server/stored_text.h"
#include "server_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::server;
using namespace korvanta::testing;

namespace {

// Runs fault() and cleaned() on the same inputs: the first names what is wrong, the second repairs
// it, and a repaired text must have no fault left.
TEST(StoredText, KeepsWhatEveryBackendStoresAliveAndCleansTheRest)
{
    // Lone halves are put together from single QChars because a string literal cannot spell them.
    const QChar nul(u'\0');
    const QChar high(0xd83d);
    const QChar low(0xde00);
    const QString smile = QString(high) + low;
    const QString replacement(QChar::ReplacementCharacter);
    struct Case
    {
        const char *name;
        QString text;
        // No value means the text may be stored as it is.
        std::optional<QString> fault;
        QString cleaned;
    };
    // NUL is dropped, while a lone half becomes the replacement character. In the last row the
    // first high half is followed by another high half, so it alone is replaced and the pair after
    // it survives.
    const Case cases[] = {
        {"a surrogate pair", QStringLiteral("a") + smile, std::nullopt, QStringLiteral("a") + smile},
        {"NUL", QStringLiteral("a") + nul + QStringLiteral("b"), QStringLiteral("holds a NUL character"),
         QStringLiteral("ab")},
        {"lone high half at the end", QStringLiteral("a") + high, QStringLiteral("holds a lone surrogate"),
         QStringLiteral("a") + replacement},
        {"lone low half first", QString(low) + QStringLiteral("a"), QStringLiteral("holds a lone surrogate"),
         replacement + QStringLiteral("a")},
        {"a high half before a pair", QString(high) + smile, QStringLiteral("holds a lone surrogate"),
         replacement + smile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredText::fault(c.text), c.fault);
        EXPECT_EQ(StoredText::cleaned(c.text), c.cleaned);
        EXPECT_FALSE(StoredText::fault(StoredText::cleaned(c.text)));
    }
    // A null string comes back as an empty one that is not null.
    EXPECT_FALSE(StoredText::cleaned(QString()).isNull());
}

const QByteArray key = "kvt_doorDOORdoor0123";

// Runs on both backends, each test with a new database and one linked key.
class SyncRoad : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(runAdmin(database.argument(), {QStringLiteral("link"), QString::fromLatin1(key)}).exitCode, 0);
    }

    TestDatabase database{GetParam()};
};

QByteArray item(const QByteArray &syncId, const QByteArray &extra)
{
    return R"({"sync_id":")" + syncId + R"(","due_at":1800000000000,"created_at":1,"updated_at":1)" + extra + "}";
}

TEST_P(SyncRoad, AMissingOrNullTextIsTheEmptyTextAndALoneSurrogateIsRefused)
{
    ServerProcess server(database.argument());
    const QString url = server.baseUrl() + QStringLiteral("/v1/sync");
    // One item has no text field and the other has an explicit null; both are accepted in a single
    // request.
    const QByteArray both =
        R"({"cursor":0,"changes":[)" + item("missing", "") + ',' + item("null", R"(,"text":null)") + "]}";
    const HttpAnswer stored = post(url, key, both);
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();

    struct Refusal
    {
        const char *name;
        QByteArray change;
        const char *reason;
    };
    // The escapes are plain ASCII, so these bodies are valid UTF-8 and valid JSON syntax. The
    // fault appears only once the strings are decoded.
    const Refusal refusals[] = {
        {"text", item("lone", R"(,"text":"tea \ud800")"), "changes[0].text holds a lone surrogate"},
        {"origin", item("lone", R"(,"origin":"\udc00 Boris")"), "changes[0].origin holds a lone surrogate"},
        {"sync id", item(R"(lone\ud83d)", ""), "changes[0].sync_id holds a lone surrogate"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const HttpAnswer answer = post(url, key, R"({"cursor":0,"changes":[)" + refusal.change + "]}");
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.body.contains(refusal.reason)) << answer.body.toStdString();
    }

    // An exchange may leave out "changes"; from cursor 0 it reads everything stored.
    const QJsonArray items =
        QJsonDocument::fromJson(post(url, key, R"({"cursor":0})").body).object().value(u"items").toArray();
    // The two accepted items and none of the three refused ones.
    ASSERT_EQ(items.size(), 2);
    // The text must be an empty JSON string; a null or an absent field would not compare equal.
    for (const QJsonValue &value : items)
        EXPECT_EQ(value.toObject().value(u"text"), QJsonValue(QString()));
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncRoad, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

} // namespace
