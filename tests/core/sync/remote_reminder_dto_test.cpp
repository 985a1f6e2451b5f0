/*
 * Pins down the JSON form in which sync exchanges reminders, and two small helpers of the sync
 * service. Items are read with fromJson, which refuses missing required keys, wrong kinds and
 * numbers out of range, but lets an unknown status or an unusable recurrence rule pass in a
 * reduced form. Writing is checked in both directions: the text must have a fixed key order, and
 * parsing it again must give an equal value. The remaining tests cover the shape of generated sync
 * keys and the building of the request address.
 */
#include "models/remote_reminder_dto.h"
#include "sync/sync_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// Wraps the text in an array, because QJsonDocument works with an object or array at the top,
// while some cases are a bare string. Malformed text gives an undefined value, not an error, so a
// case must be well-formed JSON to test what it is meant to.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// The timestamps need more than 32 bits, so a narrower type on the way would change them. The
// item's seq key has no counterpart in the expected value.
TEST(RemoteReminderDto, ReadsAFullItemKeepingSixtyFourBitIntegersExact)
{
    const RemoteReminderDto dto = RemoteReminderDto::fromJson(parse(
        R"({"seq":17,"sync_id":"s1","text":"buy milk","origin":"telegram","origin_url":"https://t.me/x",
            "due_at":253402300799999,"status":"sent","next_nag_at":1700000000001,"nag_count":3,
            "created_at":1600000000000,"updated_at":1700000000000})"));
    EXPECT_EQ(dto, (RemoteReminderDto{.syncId = "s1",
                                      .text = "buy milk",
                                      .origin = QStringLiteral("telegram"),
                                      .originUrl = QStringLiteral("https://t.me/x"),
                                      .dueAt = 253'402'300'799'999,
                                      .status = ReminderStatus::sent,
                                      .nextNagAt = 1'700'000'000'001,
                                      .nagCount = 3,
                                      .createdAt = 1'600'000'000'000,
                                      .updatedAt = 1'700'000'000'000}));
}

// Null and absent both lead to the default for an optional key: text becomes empty and nag_count
// 0. Status names match by case, so "Sent" counts as unknown, and the extra key "unknown" is
// ignored.
TEST(RemoteReminderDto, OptionalKeysTakeTheirDefaults)
{
    const RemoteReminderDto dto = RemoteReminderDto::fromJson(parse(
        R"({"sync_id":"s","text":null,"due_at":10.9,"status":"Sent","next_nag_at":5.7,"nag_count":null,
            "created_at":1,"updated_at":2,"unknown":true})"));
    EXPECT_EQ(dto.text, u"");
    EXPECT_FALSE(dto.origin.has_value());
    EXPECT_EQ(dto.dueAt, 10) << "fractions are cut toward zero";
    EXPECT_EQ(dto.nextNagAt, 5);
    EXPECT_EQ(dto.status, ReminderStatus::scheduled) << "an unknown status name reads as scheduled";
    EXPECT_EQ(dto.nagCount, 0);
    EXPECT_EQ(RemoteReminderDto::fromJson(parse(R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":2})")).status,
              ReminderStatus::scheduled);
}

TEST(RemoteReminderDto, RejectsMissingRequiredKeysAndWrongKinds)
{
    // Required are sync_id, due_at, created_at and updated_at. An optional key may be missing, but
    // with a wrong kind it sinks the item: status 1 is refused although an unknown status name is
    // accepted, and even seq is checked. The 1e300 does not fit into 64 bits, and C++ leaves such
    // a conversion undefined, so the range has to be tested before the cast.
    const char *invalid[] = {
        R"({"due_at":1,"created_at":1,"updated_at":1})",
        R"({"sync_id":null,"due_at":1,"created_at":1,"updated_at":1})",
        R"({"sync_id":7,"due_at":1,"created_at":1,"updated_at":1})",
        R"({"sync_id":"s","created_at":1,"updated_at":1})",
        R"({"sync_id":"s","due_at":"1","created_at":1,"updated_at":1})",
        R"({"sync_id":"s","due_at":1,"created_at":1})",
        R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":null})",
        R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":1,"text":5})",
        R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":1,"status":1})",
        R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":1,"origin":false})",
        R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":1,"nag_count":"2"})",
        R"({"sync_id":"s","due_at":1,"created_at":1,"updated_at":1,"seq":"x"})",
        R"({"sync_id":"s","due_at":1e300,"created_at":1,"updated_at":1})",
        R"("not an object")",
        R"([])",
    };
    for (const char *json : invalid)
        EXPECT_THROW(RemoteReminderDto::fromJson(parse(json)), SyncFormatError) << json;
}

TEST(RemoteReminderDto, RefusesInstantsAndCountsNoClockCanReachNamingTheKey)
{
    struct Case
    {
        const char *key;
        const char *value;
        bool accepted;
    };
    // The limits are inclusive at both ends. Instants run from 0 to 253402300799999, and one
    // millisecond more is refused; nag counts run from 0 to 1000000. The values are JSON text so
    // that they pass through Qt's number parser as a real message would.
    static const Case cases[] = {
        {"due_at", "0", true},
        {"due_at", "253402300799999", true},
        {"due_at", "253402300800000", false},
        {"due_at", "-1", false},
        {"due_at", "9223372036854775807", false},
        {"created_at", "-9223372036854775808", false},
        {"updated_at", "9223372036854775807", false},
        {"next_nag_at", "253402300799999", true},
        {"next_nag_at", "9223372036854775806", false},
        {"nag_count", "1000000", true},
        {"nag_count", "1000001", false},
        {"nag_count", "-1", false},
    };
    for (const Case &c : cases) {
        // A valid item to start from. The insert below replaces one of its keys or adds an
        // optional one, so a refusal can be due to that key alone.
        QJsonObject item{{"sync_id", "s"}, {"due_at", 1}, {"created_at", 1}, {"updated_at", 1}};
        const QByteArray json = QByteArray(R"({"k":)") + c.value + "}";
        item.insert(QLatin1String(c.key), QJsonDocument::fromJson(json).object().value(u"k"));
        if (c.accepted) {
            EXPECT_NO_THROW(RemoteReminderDto::fromJson(item)) << c.key << "=" << c.value;
            continue;
        }
        try {
            RemoteReminderDto::fromJson(item);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.key << "=" << c.value << " was accepted";
        } catch (const SyncFormatError &error) {
            // The message has to contain the offending key, so that a refused item can be traced
            // to its field.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.key))) << error.what();
        }
    }
}

TEST(RemoteReminderDto, WritesTheTenKeysInWireOrderAndReadsBackTheSame)
{
    // The text mixes characters that JSON must escape, including a control character without a
    // short escape, with Cyrillic and an emoji that takes two UTF-16 units. The empty optionals
    // must be written as null, not left out.
    const RemoteReminderDto dto{.syncId = "id-1",
                                .text = QStringLiteral("quote \" backslash \\ newline \n tab \t bell \x07 ё 😀"),
                                .origin = std::nullopt,
                                .originUrl = std::nullopt,
                                .dueAt = 253'402'300'799'999,
                                .status = ReminderStatus::note,
                                .nextNagAt = std::nullopt,
                                .nagCount = 0,
                                .createdAt = 1,
                                .updatedAt = 2};
    const QByteArray text = dto.toJsonText();
    // Order is checked on the raw text, because QJsonObject sorts its keys and would hide a change
    // once the text is parsed.
    EXPECT_TRUE(text.startsWith(R"({"sync_id":"id-1","text":")"));
    EXPECT_TRUE(
        text.endsWith(R"(,"origin":null,"origin_url":null,"due_at":253402300799999,"status":"note","next_nag_at":null,)"
                      R"("nag_count":0,"created_at":1,"updated_at":2})"))
        << text.constData();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    EXPECT_EQ(RemoteReminderDto::fromJson(document.object()), dto);
    EXPECT_EQ(document.object(), dto.toJson());
}

// Three states must stay distinct: seriesKeys unset when the message has no such key, set without
// a series when the rule is null or unusable, and set with a series otherwise.
TEST(RemoteReminderDto, SeriesKeysAreOptionalNullableAndNeverSinkTheItem)
{
    // The extra keys are put before the closing brace, so a non-empty argument has to start with a
    // comma.
    const auto item = [](const char *series) {
        return RemoteReminderDto::fromJson(parse(
            (std::string(R"({"sync_id":"s","text":"gym","due_at":1000,"created_at":1,"updated_at":2)") + series + "}")
                .c_str()));
    };
    // No key: a peer from before series; the receiver keeps its rule.
    EXPECT_FALSE(item("").seriesKeys);
    // Null: the rule is gone.
    const RemoteReminderDto removed = item(R"(,"recurrence":null)");
    ASSERT_TRUE(removed.seriesKeys);
    EXPECT_FALSE(removed.seriesKeys->series);

    const RemoteReminderDto series =
        item(R"(,"recurrence":"FREQ=WEEKLY;BYDAY=MO","recurrence_start":"2027-01-11T09:00:00","occurrence_at":900)");
    ASSERT_TRUE(series.seriesKeys && series.seriesKeys->series);
    EXPECT_EQ(series.seriesKeys->series->rule.toText(), QStringLiteral("FREQ=WEEKLY;BYDAY=MO"));
    // The occurrence, 900, is kept apart from due_at, 1000; the two differ once an occurrence has
    // been snoozed.
    EXPECT_EQ(series.seriesKeys->occurrenceAt, 900);

    // A rule outside the subset, without a usable start, or with no
    // occurrence: a one-off, and the rest of the item is kept.
    for (const char *bad :
         {R"(,"recurrence":"FREQ=SECONDLY","recurrence_start":"2027-01-11T09:00:00")",
          R"(,"recurrence":"FREQ=DAILY;INTERVAL=0","recurrence_start":"2027-01-11T09:00:00")",
          R"(,"recurrence":"FREQ=DAILY;COUNT=0","recurrence_start":"2027-01-11T09:00:00")",
          R"(,"recurrence":"FREQ=DAILY;UNTIL=20200101","recurrence_start":"2027-01-11T09:00:00")",
          R"(,"recurrence":"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30","recurrence_start":"2027-01-11T09:00:00")",
          R"(,"recurrence":"FREQ=DAILY","recurrence_start":"tomorrow")", R"(,"recurrence":"FREQ=DAILY")",
          R"(,"recurrence":7)"}) {
        // Unlike a number in text, the 7 in recurrence does not throw. UNTIL=20200101 lies before
        // the start in 2027, and 30 February does not exist, so these rules parse into nothing
        // that could fall due.
        const RemoteReminderDto oneOff = item(bad);
        ASSERT_TRUE(oneOff.seriesKeys) << bad;
        EXPECT_FALSE(oneOff.seriesKeys->series) << bad;
        EXPECT_EQ(oneOff.text, QStringLiteral("gym"));
    }
    // The occurrence is an instant like any other.
    EXPECT_THROW(item(R"(,"recurrence":"FREQ=DAILY","recurrence_start":"2027-01-11T09:00:00","occurrence_at":-1)"),
                 SyncFormatError);
}

TEST(RemoteReminderDto, WritesTheSeriesKeysAfterTheTenAndReadsThemBack)
{
    RemoteReminderDto dto{.syncId = "id", .text = "gym", .dueAt = 5, .createdAt = 1, .updatedAt = 2};
    // The start, 29 January 2027, is the last Friday of its month and so fits the rule BYDAY=-1FR.
    dto.seriesKeys =
        RemoteReminderDto::SeriesKeys{Recurrence::fromText(u"FREQ=MONTHLY;BYDAY=-1FR", u"2027-01-29T09:00:00"), 5};
    const QByteArray text = dto.toJsonText();
    EXPECT_TRUE(text.endsWith(R"("updated_at":2,"recurrence":"FREQ=MONTHLY;BYDAY=-1FR",)"
                              R"("recurrence_start":"2027-01-29T09:00:00","occurrence_at":5})"))
        << text.constData();
    EXPECT_EQ(RemoteReminderDto::fromJson(QJsonDocument::fromJson(text).object()), dto);
    EXPECT_EQ(RemoteReminderDto::fromJson(dto.toJson()), dto);

    // Set but empty keys are written as three nulls, which tells the receiver to drop its rule.
    // Leaving them out would mean that it keeps the rule, so the difference must survive the round
    // trip.
    dto.seriesKeys = RemoteReminderDto::SeriesKeys{};
    EXPECT_TRUE(dto.toJsonText().endsWith(R"("recurrence":null,"recurrence_start":null,"occurrence_at":null})"));
    EXPECT_EQ(RemoteReminderDto::fromJson(QJsonDocument::fromJson(dto.toJsonText()).object()), dto);
}

TEST(SyncKey, IsTwentyUrlSafeCharactersAfterThePrefix)
{
    // Four characters of prefix and 16 from a set of 64 make the 20 expected below.
    static const QRegularExpression shape(QStringLiteral("^kvt_[A-Za-z0-9_-]{16}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString key = generateSyncKey();
        EXPECT_EQ(key.size(), 20);
        EXPECT_TRUE(shape.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    // The set drops repeats, so it reaches 200 entries when no key came up twice. With 64 to the
    // power of 16 combinations, a repeat would point to a poor random source, not to chance.
    EXPECT_EQ(seen.size(), 200);
}

// White space has to go first, since the slashes are not at the end until it is gone: "base/// "
// plus a newline becomes "base///", then "base", and v1/sync is appended after a single slash.
TEST(SyncRequestUrl, TrimsWhiteSpaceAndTrailingSlashes)
{
    EXPECT_EQ(syncRequestUrl(QStringLiteral(" https://sync.example/base/// \n")), u"https://sync.example/base/v1/sync");
    EXPECT_EQ(syncRequestUrl(QStringLiteral("https://sync.example/base")), u"https://sync.example/base/v1/sync");
}

} // namespace
} // namespace korvanta
