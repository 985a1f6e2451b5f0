/*
 * Checks how the body of a sync answer is read, which happens in two stages. SyncResponse::parse
 * refuses a body that is not one UTF-8 JSON object, while applied, rejected, items and cursor each
 * judge their own part when called and throw at that point. A part that is absent or null reads as
 * empty, so a throw means the part was there but had the wrong shape.
 */
#include "sync/sync_error.h"
#include "sync/sync_response.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

TEST(SyncResponse, ReadsEveryPartOfASoundAnswer)
{
    // The unknown member "extra" is there to show that it does not make the parse fail.
    const SyncResponse response = SyncResponse::parse(
        R"({"cursor":12.9,"applied":["a","b"],"rejected":["c"],"extra":{},
            "items":[{"sync_id":"s1","due_at":1,"created_at":2,"updated_at":3},
                     {"sync_id":"s2","due_at":4,"created_at":5,"updated_at":6}]})");
    EXPECT_EQ(response.applied(), QStringList({"a", "b"}));
    EXPECT_EQ(response.rejected(), QStringList({"c"}));
    ASSERT_EQ(response.items().size(), 2);
    EXPECT_EQ(response.items().at(1).syncId, u"s2");
    EXPECT_EQ(response.cursor(), 12) << "a cursor with a fraction is cut toward zero";
}

TEST(SyncResponse, MissingOrNullPartsAreEmpty)
{
    for (const char *body : {"{}", R"({"applied":null,"rejected":null,"items":null,"cursor":null})"}) {
        SCOPED_TRACE(body);
        const SyncResponse response = SyncResponse::parse(body);
        EXPECT_TRUE(response.applied().isEmpty());
        EXPECT_TRUE(response.rejected().isEmpty());
        EXPECT_TRUE(response.items().isEmpty());
        EXPECT_FALSE(response.cursor().has_value());
    }
}

TEST(SyncResponse, RefusesABodyThatIsNotOneUtf8JsonObject)
{
    // The last two bodies are well-formed JSON apart from their bytes: C3 opens a two-byte
    // sequence that 28 cannot continue, and ED A0 80 would encode a surrogate, which UTF-8
    // forbids.
    const struct
    {
        QByteArray body;
        const char *message;
    } cases[] = {
        {"", "Invalid sync response: the body is not JSON"},
        {R"({"cursor":1)", "Invalid sync response: the body is not JSON"},
        {"[]", "Invalid sync response: the body is not a JSON object"},
        {"{\"note\":\"\xC3\x28\"}", "Invalid sync response: the body is not valid UTF-8"},
        {"{\"note\":\"\xED\xA0\x80\"}", "Invalid sync response: the body is not valid UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        try {
            (void)SyncResponse::parse(c.body);
            // Reached when parse returns instead of throwing; the loop still goes on to the next
            // body.
            ADD_FAILURE() << "accepted";
        } catch (const SyncError &error) {
            // Comparing the beginning leaves room for details after the fixed text.
            EXPECT_TRUE(QByteArrayView(error.what()).startsWith(c.message)) << error.what();
        }
    }
}

// The service settles the pushed changes before it reads the items, so a
// broken part must not make the sound ones unreadable.
TEST(SyncResponse, EachPartIsCheckedOnItsOwn)
{
    const SyncResponse response =
        SyncResponse::parse(R"({"applied":["a"],"rejected":[1],"items":[{"sync_id":5}],"cursor":"12"})");
    EXPECT_EQ(response.applied(), QStringList({"a"}));
    EXPECT_THROW((void)response.rejected(), SyncError);
    EXPECT_THROW((void)response.items(), SyncFormatError);
    EXPECT_THROW((void)response.cursor(), SyncError);
    EXPECT_THROW((void)SyncResponse::parse(R"({"cursor":1e300})").cursor(), SyncFormatError)
        << "a cursor beyond 64 bits";
}

} // namespace
} // namespace korvanta
