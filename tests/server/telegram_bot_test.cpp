// The chat bot inside the real korvanta-sync-server against a loopback
// stand-in of the Bot API, with the real korvanta-cli on the desktop side.
#include "fake_bot_api.h"
#include "server_harness.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Unlike the key of the other server tests, this one starts out unlinked: a chat message links it.
const QString key = QStringLiteral("kvt_chatCHATchat0123");
// The account made for this user is called telegram-42, a name that some tests use in SQL and in
// administration commands.
constexpr qint64 userId = 42;

// Has no update id: FakeBotApi::push() returns one, and pushWithId() takes a chosen one. The chat
// id equals the user id, as in a private chat.
QJsonObject messageUpdate(const QString &text, const QString &language = QStringLiteral("en"), qint64 messageId = 1)
{
    return {{QStringLiteral("message"),
             QJsonObject{{QStringLiteral("message_id"), messageId},
                         {QStringLiteral("date"), 1},
                         {QStringLiteral("from"), QJsonObject{{QStringLiteral("id"), userId},
                                                              {QStringLiteral("first_name"), QStringLiteral("Ann")},
                                                              {QStringLiteral("language_code"), language}}},
                         {QStringLiteral("chat"), QJsonObject{{QStringLiteral("id"), userId},
                                                              {QStringLiteral("type"), QStringLiteral("private")}}},
                         {QStringLiteral("text"), text}}}};
}

/// A button press; `sentAt` (Unix seconds), when given, is the date of the
/// message the button is on.
QJsonObject callbackUpdate(const QString &data, qint64 messageId = 77, qint64 sentAt = 0)
{
    QJsonObject message{{QStringLiteral("message_id"), messageId},
                        {QStringLiteral("chat"), QJsonObject{{QStringLiteral("id"), userId}}}};
    // Without a date the field is left out of the message altogether.
    if (sentAt > 0)
        message.insert(QStringLiteral("date"), sentAt);
    // The callback id is derived from the message id, so a test that needs to recognise the answer
    // to one press gives that press its own message id.
    return {{QStringLiteral("callback_query"),
             QJsonObject{{QStringLiteral("id"), QStringLiteral("cb-%1").arg(messageId)},
                         {QStringLiteral("from"), QJsonObject{{QStringLiteral("id"), userId},
                                                              {QStringLiteral("first_name"), QStringLiteral("Ann")},
                                                              {QStringLiteral("language_code"), QStringLiteral("en")}}},
                         {QStringLiteral("message"), message},
                         {QStringLiteral("data"), data}}}};
}

/// The callback data of the buttons of a recorded message, in order.
QStringList buttonData(const BotCall &call)
{
    QStringList data;
    // Rows are flattened from left to right and top to bottom. A message without buttons gives an
    // empty list, so callers check the size before indexing.
    for (const QJsonValue &row : call.arguments.value(u"reply_markup").toObject().value(u"inline_keyboard").toArray()) {
        for (const QJsonValue &button : row.toArray())
            data.append(button.toObject().value(u"callback_data").toString());
    }
    return data;
}

/// The sendMessage whose text contains `text`; waits for it.
BotCall sentMessage(FakeBotApi &api, const QString &text)
{
    // A non-fatal check, because a function that returns a value cannot use the fatal one. After a
    // timeout the caller gets an empty call.
    EXPECT_TRUE(api.waitForMessage(text)) << text.toStdString();
    // The first match wins, so for a repeated text this is the earliest sending.
    for (const BotCall &call : api.calls(QStringLiteral("sendMessage"))) {
        if (call.arguments.value(u"text").toString().contains(text))
            return call;
    }
    return {};
}

// With the default empty text any answer to this press will do, since every string contains the
// empty one.
bool answered(FakeBotApi &api, const QString &callbackId, const QString &text = {})
{
    return api.waitFor([&](const BotCall &call) {
        return call.method == u"answerCallbackQuery"
               && call.arguments.value(u"callback_query_id").toString() == callbackId
               && call.arguments.value(u"text").toString().contains(text);
    });
}

// Includes sendings the API refused: the retry tests count the failed try and the successful one
// together.
QStringList sentTexts(const FakeBotApi &api)
{
    QStringList texts;
    for (const BotCall &call : api.calls(QStringLiteral("sendMessage")))
        texts.append(call.arguments.value(u"text").toString());
    return texts;
}

qsizetype countOf(const FakeBotApi &api, const QString &text)
{
    return sentTexts(api).filter(text).size();
}

class TelegramBotTest : public ::testing::TestWithParam<Backend>
{
protected:
    // The token file has to exist before the server starts, as its path is on the command line.
    void SetUp() override
    {
        tokenFile = dir.filePath(QStringLiteral("token"));
        QFile file(tokenFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(FakeBotApi::token().toUtf8() + '\n');
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        startServer();
    }

    void startServer(const QStringList &extra = {})
    {
        // The new server is started before the assignment destroys the old one, so a test that
        // wants a restart calls terminate() first, or both would run together. The port changes
        // too, and a Device made earlier still points at the old one.
        server = std::make_unique<ServerProcess>(database.argument(), botArguments() + extra);
    }

    QStringList botArguments() const
    {
        // Short intervals keep the tests quick: due reminders are looked for every 50 ms and a
        // failed call is tried again after 20 ms.
        return QStringList{QStringLiteral("--telegram-token-file"),   tokenFile,
                           QStringLiteral("--telegram-api"),          api.baseUrl(),
                           QStringLiteral("--telegram-poll-timeout"), QStringLiteral("1"),
                           QStringLiteral("--telegram-retry-ms"),     QStringLiteral("20"),
                           QStringLiteral("--telegram-due-check-ms"), QStringLiteral("50")};
    }

    void linkChat()
    {
        api.push(messageUpdate(QStringLiteral("/sync ") + key));
        // Waiting for the answer makes sure the key opens the account before a device uses it.
        ASSERT_TRUE(api.waitForMessage(QStringLiteral("Key linked"))) << sentTexts(api).join(u'|').toStdString();
    }

    /// A reminder made on the desktop, due a minute ago, pushed.
    Reminder pushDue(Device &device, const QString &text)
    {
        // Already due when it reaches the server, so the bot sends it at its next check without
        // the test waiting for a clock.
        const Reminder made = device.db().createReminder(QDateTime::currentMSecsSinceEpoch() - 60'000, text);
        EXPECT_EQ(device.sync().exitCode, 0);
        return made;
    }

    /// "first due" is pushed and sent, the server restarts, "second due" is
    /// pushed through it and sent; `restarted` is the device that follows
    /// the restarted server (it listens on a new port).
    void sendDueAcrossARestart()
    {
        linkChat();
        Device device(server->baseUrl(), key);
        pushDue(device, QStringLiteral("first due"));
        // The first message must have reached the API before the stop, or the restart would have
        // nothing to repeat.
        ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 first due")));
        server->terminate();
        startServer();
        // A new device with an empty store and the same key. The sync inside pushDue() therefore
        // also brings down "first due".
        restarted = std::make_unique<Device>(server->baseUrl(), key);
        pushDue(*restarted, QStringLiteral("second due"));
        ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 second due")));
        // The arrival of "second due" shows that the restarted bot has looked for due reminders,
        // so a single "first due" means it was remembered and not merely late.
        EXPECT_EQ(sentTexts(api).filter(QStringLiteral("first due")).size(), 1)
            << sentTexts(api).join(u'|').toStdString();
    }

    QTemporaryDir dir;
    QString tokenFile;
    TestDatabase database{GetParam()};
    // Declared before the server and so destroyed after it: the bot can still reach its API while
    // the server shuts down.
    FakeBotApi api;
    // Held by pointer so that a test can replace it in the middle.
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Device> restarted;
};

TEST_P(TelegramBotTest, SyncLinksTheKeyAnswersInTheUsersLanguageAndDeletesTheMessage)
{
    struct Case
    {
        const char *language;
        const char *answer;
    };
    // A regional code such as fr-FR gets the French answer, and a language without a translation,
    // here German, gets English. Linking the same key again is answered like the first time.
    for (const Case &c : {Case{"ru", "Ключ связан"}, Case{"fr-FR", "Clé liée"}, Case{"de", "Key linked"}}) {
        api.push(messageUpdate(QStringLiteral("/sync ") + key, QString::fromUtf8(c.language), 9));
        EXPECT_TRUE(api.waitForMessage(QString::fromUtf8(c.answer))) << c.language;
    }
    // Message 9 carried the key, so it has to disappear from the chat.
    EXPECT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"deleteMessage" && call.arguments.value(u"message_id").toInteger() == 9;
    }));
    // The account answers a device with that key; the key never reaches the log.
    Device device(server->baseUrl(), key);
    EXPECT_EQ(device.sync().exitCode, 0);
    // Checked after the key has come in by chat and by sync, so both ways into the log are
    // covered.
    EXPECT_FALSE(server->log().contains(key));
    EXPECT_FALSE(server->log().contains(FakeBotApi::token()));

    // An argument that cannot be a key gets a hint instead of a link.
    api.push(messageUpdate(QStringLiteral("/sync short")));
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("does not look like a sync key")));

    // Unlinked, the key no longer opens the account; a second try says so.
    api.push(messageUpdate(QStringLiteral("/unsync ") + key));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("Key unlinked.")));
    // The same device that synced a moment ago is now turned away.
    EXPECT_NE(device.sync().exitCode, 0);
    api.push(messageUpdate(QStringLiteral("/unsync ") + key));
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("This key is not linked to your account.")));
}

TEST_P(TelegramBotTest, AGroupChatGetsNoKeyLinkedAndNoReminderMade)
{
    // Moves an update into a group and leaves the sender as it is. The copy is changed, because a
    // QJsonObject hands out its nested objects by value and the message has to be put back.
    const auto inGroup = [](QJsonObject update) {
        QJsonObject message = update.value(u"message").toObject();
        message.insert(QStringLiteral("chat"), QJsonObject{{QStringLiteral("id"), -100123},
                                                           {QStringLiteral("type"), QStringLiteral("supergroup")},
                                                           {QStringLiteral("title"), QStringLiteral("Family")}});
        update.insert(QStringLiteral("message"), message);
        return update;
    };
    // In groups a command may carry the bot's name after an @, and it must still be recognised.
    api.push(inGroup(messageUpdate(QStringLiteral("/sync@korvanta_bot ") + key, QStringLiteral("en"), 31)));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("only in a private chat")));
    // The key was visible to the whole group, so its message is deleted even though the command
    // was refused. The chat id must be the group's and not the user's.
    EXPECT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"deleteMessage" && call.arguments.value(u"message_id").toInteger() == 31
               && call.arguments.value(u"chat_id").toInteger() == -100123;
    }));
    Device device(server->baseUrl(), key);
    // The refusal must have left the key unlinked, so the sync fails.
    EXPECT_NE(device.sync().exitCode, 0);

    // Linked in private, a line typed in the group still makes nothing.
    linkChat();
    api.push(inGroup(messageUpdate(QStringLiteral("group line tomorrow at 9"))));
    // Sent after the group line, so its answer shows that the bot has moved past that line; only
    // then does the missing reminder prove anything.
    api.push(messageUpdate(QStringLiteral("private line tomorrow at 9")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ private line")));
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_EQ(device.texts(), QStringList{QStringLiteral("private line")});
}

TEST_P(TelegramBotTest, ATypedMessageAndAForwardedOneComeDownToTheDesktop)
{
    linkChat();
    // The time phrase is taken out of the text: "call the plumber tomorrow at 10:00" becomes "call
    // the plumber".
    api.push(messageUpdate(QStringLiteral("call the plumber tomorrow at 10:00")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ call the plumber")));

    QJsonObject forwarded = messageUpdate(QStringLiteral("pay the rent tomorrow at 9:00"));
    QJsonObject inner = forwarded.value(u"message").toObject();
    // A forward from a user with a username supplies both the origin's name and a link to the
    // profile.
    inner.insert(QStringLiteral("forward_origin"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("user")},
                             {QStringLiteral("sender_user"),
                              QJsonObject{{QStringLiteral("id"), 555},
                                          {QStringLiteral("first_name"), QStringLiteral("Boris")},
                                          {QStringLiteral("username"), QStringLiteral("boris")}}}});
    forwarded.insert(QStringLiteral("message"), inner);
    api.push(forwarded);
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ pay the rent")));

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    const QList<Reminder> all = device.all();
    ASSERT_EQ(all.size(), 2);
    for (const Reminder &reminder : all) {
        EXPECT_EQ(reminder.status, ReminderStatus::scheduled);
        // Each reminder is recognised by its text, so the check does not depend on their order.
        if (reminder.text == u"pay the rent") {
            EXPECT_EQ(reminder.origin, QStringLiteral("Boris"));
            EXPECT_EQ(reminder.originUrl, QStringLiteral("https://t.me/boris"));
        } else {
            EXPECT_EQ(reminder.text, QStringLiteral("call the plumber"));
            // A line the user typed has no origin at all, which is different from an empty one.
            EXPECT_FALSE(reminder.origin.has_value());
        }
    }
}

TEST_P(TelegramBotTest, ALineWithoutATimeGetsThePresetsAndAPressMakesTheReminder)
{
    linkChat();
    api.push(messageUpdate(QStringLiteral("buy milk")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("When should I remind you?")));
    // The question is the latest message sent at this point, after the answer to the link.
    const QStringList presets = buttonData(api.calls(QStringLiteral("sendMessage")).constLast());
    ASSERT_EQ(presets.size(), 3);
    // Only the endings are fixed here; what stands before the colon is passed back unchanged in
    // the press below.
    EXPECT_TRUE(presets[0].endsWith(u":1h"));
    EXPECT_TRUE(presets[1].endsWith(u":evening"));
    EXPECT_TRUE(presets[2].endsWith(u":tomorrow"));

    api.push(callbackUpdate(presets[0]));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ buy milk")));
    // A second press of a used button makes nothing.
    api.push(callbackUpdate(presets[1], 78));
    // The other preset is answered too, and waiting for cb-78 makes sure it was handled before the
    // desktop counts the reminders.
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"answerCallbackQuery"
               && call.arguments.value(u"callback_query_id").toString() == u"cb-78";
    }));

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    // One reminder, although two of the three presets were pressed.
    EXPECT_EQ(device.texts(), QStringList{QStringLiteral("buy milk")});
}

TEST_P(TelegramBotTest, ADueReminderIsSentOnceAcrossARestartAndItsDoneButtonCompletesItOnTheDesktop)
{
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(sendDueAcrossARestart());

    const BotCall dueMessage = *std::find_if(api.calls().begin(), api.calls().end(), [](const BotCall &call) {
        return call.arguments.value(u"text").toString().contains(u"🔔 first due");
    });
    const QStringList buttons = buttonData(dueMessage);
    // A reminder that does not repeat has three buttons. The first is Done and the other two are
    // snoozes.
    ASSERT_EQ(buttons.size(), 3);
    api.push(callbackUpdate(buttons[0]));
    // Completion is shown by editing the message that was already sent, so the chat gets no second
    // one.
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"editMessageText" && call.arguments.value(u"text").toString().startsWith(u"✅");
    }));
    // The desktop that follows the restarted server already holds "first
    // due" as still active.
    ASSERT_EQ(restarted->sync().exitCode, 0);
    const QList<Reminder> desktop = restarted->all();
    const auto first = std::find_if(desktop.begin(), desktop.end(),
                                    [](const Reminder &reminder) { return reminder.text == u"first due"; });
    ASSERT_NE(first, desktop.end());
    // The press came from a message sent before the restart, and its result still reaches a device
    // that held the reminder as active.
    EXPECT_EQ(first->status, ReminderStatus::done);
}

TEST_P(TelegramBotTest, LinkingAKeyTheDevicesAlreadySyncWithKeepsWhatTheyStored)
{
    server->terminate();
    // With this option the device's first sync links the key by itself, before the chat has heard
    // of it.
    startServer({QStringLiteral("--link-on-first-use")});
    Device device(server->baseUrl(), key);
    pushDue(device, QStringLiteral("stored before the link"));

    linkChat();
    // The reminder was stored before the chat was linked, and it is sent to the chat all the same
    // once the link exists.
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("🔔 stored before the link")));
    api.push(messageUpdate(QStringLiteral("call mom tomorrow at 9")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ call mom")));
    ASSERT_EQ(device.sync().exitCode, 0);
    // The old reminder and the one made in the chat are in the same account, listed by text.
    EXPECT_EQ(device.texts(), (QStringList{QStringLiteral("call mom"), QStringLiteral("stored before the link")}));
}

TEST_P(TelegramBotTest, AReminderCompletedOnTheDesktopFirstIsNeverSent)
{
    linkChat();
    Device device(server->baseUrl(), key);
    // Not synced yet: the server first hears of this reminder when it is already done.
    const Reminder done =
        device.db().createReminder(QDateTime::currentMSecsSinceEpoch() - 60'000, QStringLiteral("done already"));
    ASSERT_TRUE(device.db().setStatus(done.id, ReminderStatus::done));
    // This sync pushes both reminders together. Once the marker has been sent, the completed one
    // would have had the same chance.
    pushDue(device, QStringLiteral("marker"));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 marker")));
    EXPECT_TRUE(sentTexts(api).filter(QStringLiteral("done already")).isEmpty());
}

TEST_P(TelegramBotTest, ADueMessageTheApiRefusesGoesOutOnceMoreAndOnlyThen)
{
    struct Case
    {
        int status;
        const char *body;
    };
    linkChat();
    Device device(server->baseUrl(), key);
    // One refusal is a JSON error from the API and the other an HTML page as a proxy might return,
    // so the retry cannot depend on a readable body.
    for (const Case &c : {Case{429, R"({"ok":false,"error_code":429,"description":"Too Many Requests"})"},
                          Case{502, "<html>Bad Gateway</html>"}}) {
        const QString title = QStringLiteral("refused %1").arg(c.status);
        // Set before the push, so that the due message is the call that fails.
        api.failNextCall(QStringLiteral("sendMessage"), c.status, c.body);
        pushDue(device, title);
        // The refused try is recorded like any other, so this wait can already end with the first
        // one.
        ASSERT_TRUE(api.waitFor([&title](const BotCall &call) {
            return call.method == u"sendMessage" && call.arguments.value(u"text").toString().contains(title);
        }));
        // The refused try, then the one that went through.
        EXPECT_TRUE(api.waitFor([&](const BotCall &) { return sentTexts(api).filter(title).size() == 2; })) << c.status;
    }
    // Delivered ones are not sent again: a later due reminder goes out, the
    // two above stay at their two tries.
    pushDue(device, QStringLiteral("marker"));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 marker")));
    // Two titles with two tries each make four; a fifth would be a repeated delivery.
    EXPECT_EQ(sentTexts(api).filter(QStringLiteral("refused")).size(), 4) << sentTexts(api).join(u'|').toStdString();
}

TEST_P(TelegramBotTest, BadInputGetsAnAnswerAndLosesNothing)
{
    linkChat();
    // Unreadable items, then updates the bot can read: it keeps going.
    api.pushRaw(QJsonValue(17));
    // A message that is a string where an object belongs; the bot has to step over it to reach the
    // next update.
    api.push({{QStringLiteral("message"), QStringLiteral("not an object")}});
    // Far longer than a chat message can be, so it is answered with a complaint and makes no
    // reminder.
    api.push(messageUpdate(QString(100'000, u'x')));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("too long")));
    api.push(messageUpdate(QStringLiteral("/frobnicate")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("Unknown command")));
    // Well-formed button data for a reminder that does not exist: the press still needs an answer.
    api.push(callbackUpdate(QStringLiteral("d:00000000-0000-4000-8000-000000000000")));
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"answerCallbackQuery"
               && call.arguments.value(u"text").toString().contains(u"no longer exists");
    }));

    // The API refuses twice: the bot backs off, asks with the same offset and
    // the waiting update is handled once.
    api.failNextPoll(
        429, R"({"ok":false,"error_code":429,"description":"Too Many Requests","parameters":{"retry_after":0}})");
    // The two prepared failures cover an error with a retry time and one whose body is not JSON.
    api.failNextPoll(500, "<html>oops</html>");
    // Remembered so that the checks below look only at polls made from here on.
    const qsizetype pollsBefore = api.calls(QStringLiteral("getUpdates")).size();
    const qint64 id = api.push(messageUpdate(QStringLiteral("water plants tomorrow at 8:00")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ water plants")));
    // A poll held open when the failures were set up takes the first one, so
    // two or three polls follow here; each asks from the waiting update on.
    const QList<BotCall> polls = api.calls(QStringLiteral("getUpdates")).mid(pollsBefore);
    // Asking with offset N confirms all updates below N. Repeating the same offset after a failure
    // is what keeps the waiting update from being lost.
    const auto askedForIt = std::count_if(polls.begin(), polls.end(), [id](const BotCall &poll) {
        return poll.arguments.value(u"offset").toInteger() == id;
    });
    EXPECT_GE(askedForIt, 2);
    // A lower offset would ask again for updates that were already handled.
    for (const BotCall &poll : polls)
        EXPECT_GE(poll.arguments.value(u"offset").toInteger(), id);
    EXPECT_EQ(sentTexts(api).filter(QStringLiteral("water plants")).size(), 1);

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    // None of the unreadable, oversized or unknown inputs above left a reminder behind.
    EXPECT_EQ(device.texts(), QStringList{QStringLiteral("water plants")});
}

TEST_P(TelegramBotTest, ASeriesMadeInTheChatComesDownToTheDesktopWithItsRuleInTheAnswer)
{
    linkChat();
    api.push(messageUpdate(QStringLiteral("every monday at 9 standup")));
    const BotCall answer = sentMessage(api, QStringLiteral("✅ standup"));
    // The rule is written out in the user's language on a line of its own, so a misread phrase
    // would be noticed in the chat.
    EXPECT_TRUE(answer.arguments.value(u"text").toString().contains(u"\n🔁 Every Monday, 09:00"))
        << answer.arguments.value(u"text").toString().toStdString();

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    const QList<Reminder> all = device.all();
    ASSERT_EQ(all.size(), 1);
    ASSERT_TRUE(all[0].recurrence);
    // "every monday" becomes a weekly rule bound to Monday; the hour is not in the rule but in the
    // due time checked below.
    EXPECT_EQ(all[0].recurrence->rule.toText(), QStringLiteral("FREQ=WEEKLY;BYDAY=MO"));
    // As long as nobody snoozes it, a series is due exactly at its occurrence.
    EXPECT_EQ(all[0].occurrenceAt, all[0].dueAt);
    // Read in local time: the server is started by this process and so shares its time zone.
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(all[0].dueAt);
    EXPECT_EQ(due.date().dayOfWeek(), Qt::Monday);
    EXPECT_EQ(due.time(), QTime(9, 0));
}

// The tests of this fixture run on SQLite alone; those whose outcome depends on the store belong
// to the two derived fixtures, which also run on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(SQLite, TelegramBotTest, ::testing::Values(Backend::sqlite),
                         [](const auto &info) { return backendName(info.param); });

/// The promise that matters most across processes, on the shared database.
class TelegramBotOnPostgres : public TelegramBotTest
{};

TEST_P(TelegramBotOnPostgres, ADueReminderIsSentOnceAcrossARestart)
{
    sendDueAcrossARestart();
}

// Two processes share one database and one bot token, and a database lock decides which of them
// polls. The test cuts the holder's session and expects exactly one process to carry on.
TEST_P(TelegramBotOnPostgres, ABotWhoseLockSessionEndsStopsAndOneProcessRunsItAfterwards)
{
    linkChat();
    ServerProcess second(database.argument(), botArguments());
    // The second process must be waiting before the lock is taken away, or there would be nobody
    // to compete for it.
    ASSERT_TRUE(second.waitForLog(QStringLiteral("event=telegram-bot-standby")));
    // The database ends the session that holds the lock, as a restart of
    // PostgreSQL or a broken connection would.
    database.execute(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks "
                                    "WHERE locktype = 'advisory' AND granted"));
    ASSERT_TRUE(server->waitForLog(QStringLiteral("event=telegram-bot-lock-lost")));
    // The bot's first start counts as one and the start after the loss as the second. Either
    // process may win the lock, so the two logs are added up.
    ASSERT_TRUE(api.waitFor([&](const BotCall &) {
        return server->log().count(QStringLiteral("event=telegram-bot-started"))
                   + second.log().count(QStringLiteral("event=telegram-bot-started"))
               == 2;
    }));
    // The later command marks the end: once it is answered, a second process polling as well would
    // probably show up as a doubled answer.
    api.push(messageUpdate(QStringLiteral("call mom tomorrow at 9")));
    api.push(messageUpdate(QStringLiteral("/help")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("I turn messages")));
    EXPECT_EQ(countOf(api, QStringLiteral("✅ call mom")), 1);
    EXPECT_EQ(countOf(api, QStringLiteral("I turn messages")), 1);
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, TelegramBotOnPostgres, ::testing::Values(Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

} // namespace

namespace {

/// What holds on each backend alike, since the store is part of it.
class TelegramBotOnEitherBackend : public TelegramBotTest
{};

// Returns the first match in text order, so a test that uses this needs distinct titles.
std::optional<Reminder> byText(Device &device, const QString &text)
{
    for (const Reminder &reminder : device.all()) {
        if (reminder.text == text)
            return reminder;
    }
    return std::nullopt;
}

TEST_P(TelegramBotOnEitherBackend, UpdatesItCannotStoreOrHandleArePassedOverAndTextIsCleanedAtTheDoor)
{
    linkChat();
    // A forwarded photo has no text at all: it waits for its time.
    QJsonObject photo = messageUpdate(QString());
    QJsonObject inner = photo.value(u"message").toObject();
    // The field is removed and not left empty, as in a photo without a caption.
    inner.remove(QStringLiteral("text"));
    inner.insert(QStringLiteral("photo"), QJsonArray{QJsonObject{{QStringLiteral("file_id"), QStringLiteral("f1")}}});
    // A sender who hides the account is known by name only, without an id or a username.
    inner.insert(QStringLiteral("forward_origin"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("hidden_user")},
                             {QStringLiteral("sender_user_name"), QStringLiteral("Boris")}});
    photo.insert(QStringLiteral("message"), inner);
    api.push(photo);
    const QStringList presets = buttonData(sentMessage(api, QStringLiteral("When should I remind you?")));
    ASSERT_EQ(presets.size(), 3);
    // The third preset is "tomorrow", so the reminder is not yet due and no due message gets in
    // between.
    api.push(callbackUpdate(presets[2]));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ Message from Boris")));

    // Text no backend stores as it came: cleaned, and the reminders made.
    api.push(messageUpdate(QStringLiteral("tea") + QChar(u'\0') + QStringLiteral(" tomorrow at 10:00")));
    // A lone surrogate half in the middle of the line; the time phrase after it must still be
    // understood.
    api.push(messageUpdate(QStringLiteral("jam ") + QChar(0xd800) + QStringLiteral(" tomorrow at 11:00")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ tea")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ jam")));

    // An update the store refuses while it answers otherwise is passed
    // over, and the next one is answered.
    database.execute(QStringLiteral("ALTER TABLE telegram_pending RENAME TO telegram_pending_away"));
    // A line without a time has to be kept until a preset is pressed, which needs the table that
    // was just renamed.
    api.push(messageUpdate(QStringLiteral("a line without a time")));
    api.push(messageUpdate(QStringLiteral("/help")));
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("I turn messages")));
    // The failure is recorded in the log, and the /help behind it was answered, so one bad update
    // does not hold up the queue.
    EXPECT_TRUE(server->log().contains(QStringLiteral("event=telegram-update-skipped")));
    // Put back so that the rest of the test runs on a complete schema.
    database.execute(QStringLiteral("ALTER TABLE telegram_pending_away RENAME TO telegram_pending"));

    // The desktop reads all three and may push them back.
    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    // In text order: the empty text of the photo first, then "jam" with its replacement character,
    // then "tea" with the NUL gone.
    EXPECT_EQ(device.texts(), (QStringList{QString(), QStringLiteral("jam ") + QChar(QChar::ReplacementCharacter),
                                           QStringLiteral("tea")}));
    // Changing each reminder marks it for the next push. The sync endpoint refuses NUL and lone
    // surrogates, so that push succeeds only because the texts were cleaned before they were
    // stored.
    for (const Reminder &reminder : device.all())
        ASSERT_TRUE(device.db().setStatus(reminder.id, ReminderStatus::done));
    EXPECT_EQ(device.sync().exitCode, 0);
}

TEST_P(TelegramBotOnEitherBackend, UpdateIdsAtTheEndOf64BitsNeverWrapTheOffset)
{
    // The usual next offset is the last id plus one, which here would pass 9223372036854775807 and
    // wrap to a negative number.
    constexpr qint64 last = std::numeric_limits<qint64>::max();
    api.pushWithId(messageUpdate(QStringLiteral("/help")), last - 1);
    api.pushWithId(messageUpdate(QStringLiteral("/start")), last);
    // /help and /start give the same introduction, so two of them mean that both updates were
    // handled.
    ASSERT_TRUE(api.waitFor([&](const BotCall &) { return countOf(api, QStringLiteral("I turn messages")) == 2; }));
    // The API keeps handing out the last update, before and after a restart:
    // it is not handled again.
    const auto morePolls = [this](qsizetype count) {
        // Counts from the moment of the call, so each use waits for that many new polls.
        const qsizetype before = api.calls(QStringLiteral("getUpdates")).size();
        return api.waitFor(
            [&](const BotCall &) { return api.calls(QStringLiteral("getUpdates")).size() >= before + count; });
    };
    // Three more polls give the repeated update several chances to be handled a second time.
    ASSERT_TRUE(morePolls(3));
    server->terminate();
    startServer();
    // After the restart the bot knows the last update only from the database, and it must
    // recognise it there as well.
    ASSERT_TRUE(morePolls(3));
    EXPECT_EQ(countOf(api, QStringLiteral("I turn messages")), 2);
    qint64 previous = 0;
    for (const BotCall &poll : api.calls(QStringLiteral("getUpdates"))) {
        // A poll without an offset reads as -1 and fails the comparison with the starting value 0.
        const qint64 offset = poll.arguments.value(u"offset").toInteger(-1);
        EXPECT_GE(offset, previous);
        previous = offset;
    }
    // The offset stops at the largest id and does not go beyond it.
    EXPECT_EQ(previous, last);
}

TEST_P(TelegramBotOnEitherBackend, ADueMessageInFlightAtAStopArrivesAtLeastOnceAndNeverTwice)
{
    // The stop waits at most 300 ms for calls in flight, so the unanswered case below ends
    // quickly.
    const QStringList shortStop{QStringLiteral("--telegram-stop-wait-ms"), QStringLiteral("300")};
    server->terminate();
    startServer(shortStop);
    // Done before a call is held, so that the held sendMessage is the due message and not the
    // answer to the link.
    linkChat();

    // Answered while the server stops: confirmed, never sent again.
    Device first(server->baseUrl(), key);
    api.holdNextCall(QStringLiteral("sendMessage"));
    pushDue(first, QStringLiteral("answered late"));
    // The call is recorded on arrival, even though its answer is still held back.
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("answered late")));
    // requestStop() returns at once, which leaves the test free to release the answer while the
    // server is stopping; terminate() would block until the exit.
    server->requestStop();
    ASSERT_TRUE(server->waitForLog(QStringLiteral("event=stopping")));
    api.releaseHeld();
    EXPECT_EQ(server->waitForExit(), 0);

    // Never answered: the stop gives up on it, and the next start sends it.
    startServer(shortStop);
    // Each restart changes the port, so each stage needs a device of its own.
    Device second(server->baseUrl(), key);
    api.holdNextCall(QStringLiteral("sendMessage"));
    pushDue(second, QStringLiteral("never answered"));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("never answered")));
    // Giving up on the unanswered call still counts as an orderly exit.
    EXPECT_EQ(server->terminate(), 0);

    startServer(shortStop);
    // The server cannot know whether an unanswered message arrived, so it sends it again: one call
    // before the stop and one after the start.
    EXPECT_TRUE(api.waitFor([&](const BotCall &) { return countOf(api, QStringLiteral("never answered")) == 2; }));
    Device third(server->baseUrl(), key);
    // Proves that the last server has worked through its due reminders before the final counts are
    // taken.
    pushDue(third, QStringLiteral("marker"));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 marker")));
    EXPECT_EQ(countOf(api, QStringLiteral("answered late")), 1);
    EXPECT_EQ(countOf(api, QStringLiteral("never answered")), 2) << sentTexts(api).join(u'|').toStdString();
}

TEST_P(TelegramBotOnEitherBackend, OneProcessRunsTheBotAndAnotherTakesOverWhenItStops)
{
    linkChat();
    // The same database and the same token; the process serves sync requests while its bot stands
    // by.
    ServerProcess second(database.argument(), botArguments());
    ASSERT_TRUE(second.waitForLog(QStringLiteral("event=telegram-bot-standby")));
    api.push(messageUpdate(QStringLiteral("call mom tomorrow at 9")));
    api.push(messageUpdate(QStringLiteral("/help")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("I turn messages")));
    // One confirmation each: the waiting process did not take the updates as well.
    EXPECT_EQ(countOf(api, QStringLiteral("✅ call mom")), 1);
    EXPECT_EQ(countOf(api, QStringLiteral("I turn messages")), 1);

    server->terminate();
    // The lock becomes free with the first process, and the standby takes it without being
    // restarted.
    ASSERT_TRUE(second.waitForLog(QStringLiteral("event=telegram-bot-started")));
    api.push(messageUpdate(QStringLiteral("water plants tomorrow at 8:00")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ water plants")));
    // The device talks to the second server and still finds the reminder that the first one
    // stored.
    Device device(second.baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_EQ(device.texts(), (QStringList{QStringLiteral("call mom"), QStringLiteral("water plants")}));
}

TEST_P(TelegramBotOnEitherBackend, AButtonOnAnOldMessageActsOnTheReminderAsItIsNow)
{
    struct Case
    {
        const char *title;
        // The state set on the desktop after the chat message went out, so its buttons are out of
        // date.
        ReminderStatus onTheDesktop;
        // An index into the message's buttons: 0 is Done, 1 and 2 are snoozes.
        int button;
        ReminderStatus after;
        // A part of the notice shown for the press; empty accepts any.
        const char *answer;
    };
    // A snooze must not revive a reminder that is done or in the trash, so in the first two rows
    // the state stays and the press is answered with the reason.
    const Case cases[] = {
        {"snoozed after it was done", ReminderStatus::done, 2, ReminderStatus::done, "already done"},
        {"snoozed in the trash", ReminderStatus::cancelled, 1, ReminderStatus::cancelled, "in the trash"},
        // As the desktop's Done: any state may become done.
        {"done from the trash", ReminderStatus::cancelled, 0, ReminderStatus::done, ""},
    };
    linkChat();
    Device device(server->baseUrl(), key);
    // Counted up before each press, giving cb-101, cb-102 and cb-103, so one row's answer cannot
    // satisfy another's wait.
    qint64 messageId = 100;
    for (const Case &c : cases) {
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.title);
        const Reminder made = pushDue(device, title);
        const QStringList buttons = buttonData(sentMessage(api, QStringLiteral("🔔 ") + title));
        ASSERT_EQ(buttons.size(), 3);
        ASSERT_TRUE(device.db().setStatus(made.id, c.onTheDesktop));
        // The server has to know the new state before the old button is pressed.
        ASSERT_EQ(device.sync().exitCode, 0);
        api.push(callbackUpdate(buttons[c.button], ++messageId));
        EXPECT_TRUE(answered(api, QStringLiteral("cb-%1").arg(messageId), QString::fromUtf8(c.answer)));
        // Brings the result of the press back down, so the check sees what the desktop ends up
        // with.
        ASSERT_EQ(device.sync().exitCode, 0);
        const std::optional<Reminder> now = byText(device, title);
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->status, c.after);
    }
}

TEST_P(TelegramBotOnEitherBackend, AReminderStoredBeyondTheWireLimitsStillAnswersItsButtons)
{
    linkChat();
    // As a server from before the limits kept the largest instant a device
    // pushed.
    const qint64 past = QDateTime::currentMSecsSinceEpoch() - 60'000;
    // Written straight into the tables because the row is one the sync endpoint is not meant to
    // take. The feed position is raised to 1 to match the row's seq, so the next change gets a
    // later one. The due time lies a minute back, so the bot picks the row up at once.
    database.execute(QStringLiteral("UPDATE accounts SET feed_position = 1 WHERE name = 'telegram-42'; "
                                    "INSERT INTO reminders (account, sync_id, text, due_at, status, nag_count, "
                                    "created_at, updated_at, seq) VALUES ('telegram-42', 'legacy', 'from long ago', "
                                    "%1, 'scheduled', 9223372036854775807, %1, 9223372036854775807, 1)")
                         .arg(past));
    const QStringList buttons = buttonData(sentMessage(api, QStringLiteral("🔔 from long ago")));
    ASSERT_EQ(buttons.size(), 3);
    api.push(callbackUpdate(buttons[0]));
    // The edit has to go through even though nag_count and updated_at hold the largest 64-bit
    // number, where adding one would overflow.
    EXPECT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"editMessageText" && call.arguments.value(u"text").toString() == u"✅ from long ago";
    }));

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    const std::optional<Reminder> legacy = byText(device, QStringLiteral("from long ago"));
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(legacy->status, ReminderStatus::done);
    // Done could not simply take a later time than the stored one. It brings the value back into
    // the range a device accepts, and the sync above succeeds.
    EXPECT_LE(legacy->updatedAt, WireLimits::latestInstant);
}

TEST_P(TelegramBotOnEitherBackend, DeleteAccountRemovesAnAccountAChatUserLinked)
{
    linkChat();
    // Leaves a question open, so the account has a waiting line as well as a key and a sent
    // reminder when it is deleted.
    api.push(messageUpdate(QStringLiteral("buy milk")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("When should I remind you?")));
    Device device(server->baseUrl(), key);
    pushDue(device, QStringLiteral("sent to the chat"));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 sent to the chat")));

    const CliResult deleted =
        runAdmin(database.argument(), {QStringLiteral("delete-account"), QStringLiteral("telegram-42")});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    // The listing is empty: the account went together with all that belonged to it.
    EXPECT_EQ(runAdmin(database.argument(), {QStringLiteral("accounts")}).out, QStringLiteral("No accounts.\n"));
    EXPECT_NE(device.sync().exitCode, 0);
    api.push(messageUpdate(QStringLiteral("call mom tomorrow at 9")));
    // The user is treated as a newcomer and has to link a key before a line can become a reminder.
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("Link a key first")));
}

INSTANTIATE_TEST_SUITE_P(Backends, TelegramBotOnEitherBackend, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

TEST_P(TelegramBotTest, LongTextsAndLongSyncIdsFitTheBotApisLimits)
{
    linkChat();
    // A text as long as a push may carry, under a sync id of 64 two-byte
    // characters.
    const QString longId(64, u'é');
    const qint64 past = QDateTime::currentMSecsSinceEpoch() - 60'000;
    // Built directly because change() fixes the due time in the future, and this reminder has to
    // be due now.
    const RemoteReminderDto item{
        .syncId = longId, .text = QString(10'000, u'x'), .dueAt = past, .createdAt = past, .updatedAt = past};
    const QString url = server->baseUrl() + QStringLiteral("/v1/sync");
    ASSERT_EQ(post(url, key.toUtf8(), "{\"cursor\":0,\"changes\":[" + item.toJsonText() + "]}").status, 200);

    const BotCall due = sentMessage(api, QStringLiteral("🔔 xxxx"));
    const QString text = due.arguments.value(u"text").toString();
    // 4096 characters is the Bot API's limit for one message, so the 10000-character title has to
    // be cut.
    EXPECT_LE(text.size(), 4096);
    EXPECT_TRUE(text.contains(QStringLiteral("x…\n"))) << "the due line follows the shortened title";
    const QStringList buttons = buttonData(due);
    ASSERT_EQ(buttons.size(), 3);
    // The id takes 64 * 2 = 128 bytes in UTF-8, twice the 64 bytes that callback data may hold, so
    // the buttons cannot contain it as it is.
    for (const QString &data : buttons)
        EXPECT_LE(data.toUtf8().size(), 64) << data.toStdString();
    // The shortened data must still lead back to the right reminder.
    api.push(callbackUpdate(buttons[0]));
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"editMessageText" && call.arguments.value(u"text").toString().startsWith(u"✅ xxx");
    }));
    const QJsonArray items =
        QJsonDocument::fromJson(post(url, key.toUtf8(), "{\"cursor\":0}").body).object().value(u"items").toArray();
    ASSERT_EQ(items.size(), 1);
    // The full id is stored unchanged; only the button data is shortened.
    EXPECT_EQ(items.at(0).toObject().value(u"sync_id").toString(), longId);
    EXPECT_EQ(items.at(0).toObject().value(u"status").toString(), u"done");

    // A typed line as long as a message may be: its confirmation fits too.
    api.push(messageUpdate(QString(4096 - 17, u'y') + QStringLiteral(" tomorrow at 9:00")));
    // The line pushed above is 4079 + 17 = 4096 characters long. The confirmation adds a mark and
    // a time to it, so here too the title has to give way.
    EXPECT_LE(sentMessage(api, QStringLiteral("✅ yyyy")).arguments.value(u"text").toString().size(), 4096);
}

TEST_P(TelegramBotTest, AMomentNoDesktopAcceptsGetsThePresetsInstead)
{
    // A server west of UTC, where the last minute of 9999 is already the
    // year 10000 in UTC.
    server->terminate();
    // An unset variable and an empty one are kept apart, so the environment can be restored
    // exactly.
    const std::optional<QByteArray> zone =
        qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
    // A child process takes over the environment at its start, so the zone is set just before the
    // server is launched.
    qputenv("TZ", "America/New_York");
    startServer();
    // Restored as soon as the server runs, so the rest of this process keeps its own time zone.
    if (zone)
        qputenv("TZ", *zone);
    else
        qunsetenv("TZ");
    linkChat();
    api.push(messageUpdate(QStringLiteral("call mom on 31.12.9999 at 23:59")));
    // 23:59 in New York on that day is 04:59 UTC on 1 January 10000. The bot asks for another time
    // instead of storing a moment that a device would refuse.
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("When should I remind you?")))
        << sentTexts(api).join(u'|').toStdString();
    Device device(server->baseUrl(), key);
    EXPECT_EQ(device.sync().exitCode, 0);
    EXPECT_TRUE(device.texts().isEmpty());
}

TEST_P(TelegramBotTest, EveryCallThatMustArriveIsSentAgainAndWaitsOutRetryAfter)
{
    const auto countCalls = [this](const char *method) { return api.calls(QString::fromUtf8(method)).size(); };
    // The answer to /sync and the deletion of its key, refused once each.
    api.failNextCall(QStringLiteral("deleteMessage"), 500, "<html>oops</html>");
    // The first call of either kind fails, so a correct bot makes exactly two of each.
    api.failNextCall(QStringLiteral("sendMessage"), 502, "<html>Bad Gateway</html>");
    api.push(messageUpdate(QStringLiteral("/sync ") + key, QStringLiteral("en"), 9));
    EXPECT_TRUE(api.waitFor([&](const BotCall &) { return countOf(api, QStringLiteral("Key linked")) == 2; }));
    EXPECT_TRUE(api.waitFor([&](const BotCall &) { return countCalls("deleteMessage") == 2; }));

    // A due message the API holds back for a second waits out that second,
    // goes once more, and then never again.
    api.failNextCall(
        QStringLiteral("sendMessage"), 429,
        R"({"ok":false,"error_code":429,"description":"Too Many Requests","parameters":{"retry_after":1}})");
    Device device(server->baseUrl(), key);
    pushDue(device, QStringLiteral("held back"));
    // Two recorded calls: the one held back with 429 and the one after the wait.
    ASSERT_TRUE(api.waitFor([&](const BotCall &) { return countOf(api, QStringLiteral("held back")) == 2; }));
    QList<BotCall> tries;
    // Collected in the order they were made, because their time stamps are compared next.
    for (const BotCall &call : api.calls(QStringLiteral("sendMessage"))) {
        if (call.arguments.value(u"text").toString().contains(u"held back"))
            tries.append(call);
    }
    // retry_after is given in seconds, so the second try must come at least 1000 ms after the
    // first.
    EXPECT_GE(tries[1].atMs - tries[0].atMs, 1000);

    // An edit refused once goes out again.
    api.failNextCall(QStringLiteral("editMessageText"), 429,
                     R"({"ok":false,"error_code":429,"parameters":{"retry_after":0}})");
    // The button is taken from the second message, the one that was delivered.
    api.push(callbackUpdate(buttonData(tries[1])[0]));
    EXPECT_TRUE(api.waitFor([&](const BotCall &) { return countCalls("editMessageText") == 2; }));
    // Shows that the due check has run again, so the unchanged count of two is a result and not
    // just an early look.
    pushDue(device, QStringLiteral("marker"));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 marker")));
    EXPECT_EQ(countOf(api, QStringLiteral("held back")), 2);
}

TEST_P(TelegramBotTest, ForgedButtonDataIsAnsweredAndLeavesTheMessageAlone)
{
    linkChat();
    Device device(server->baseUrl(), key);
    pushDue(device, QStringLiteral("still here"));
    const QStringList buttons = buttonData(sentMessage(api, QStringLiteral("🔔 still here")));
    ASSERT_EQ(buttons.size(), 3);
    // Removes the leading "d:" and keeps the id of an existing reminder.
    const QString syncId = buttons[0].mid(2);
    // In turn: an unknown reminder, an unknown action on an existing one, a made-up value in
    // another form, no data at all, and an action without an id.
    const QString forged[] = {QStringLiteral("d:00000000-0000-4000-8000-000000000000"), QStringLiteral("zz:") + syncId,
                              QStringLiteral("d:#00000000000000000000000000000000"), QString(), QStringLiteral("s60")};
    qint64 messageId = 200;
    for (const QString &data : forged) {
        api.push(callbackUpdate(data, ++messageId));
        // Each press gets its own callback id, so every forged value must be answered separately.
        EXPECT_TRUE(answered(api, QStringLiteral("cb-%1").arg(messageId))) << data.toStdString();
    }
    // A message is edited only after a press that did something, and none of these may.
    EXPECT_TRUE(api.calls(QStringLiteral("editMessageText")).isEmpty());
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_NE(byText(device, QStringLiteral("still here"))->status, ReminderStatus::done);
}

} // namespace

// A series made on the desktop falls due in the chat; its Done moves it on
// there and on the desktop, a Done from a message the series has passed
// changes nothing, and Stop repeating completes it.
TEST_P(TelegramBotOnEitherBackend, TheChatsButtonsOnADueSeriesAndTheDesktopStayInStep)
{
    // The test runs through four presses on one message: Done, the same Done again, a snooze, and
    // Stop repeating.
    linkChat();
    Device device(server->baseUrl(), key);
    // Going back by seconds on a full date and time also works just after midnight, when the start
    // belongs to the day before.
    QDateTime start = QDateTime::currentDateTime().addSecs(-120);
    // Seconds and milliseconds are cut off, since the rule's start and the chat's text work in
    // whole minutes. The series is therefore between two and three minutes overdue.
    start.setTime(QTime(start.time().hour(), start.time().minute()));
    const Recurrence daily =
        *Recurrence::make({start.date(), start.time()}, *RecurrenceRule::fromText(QStringLiteral("FREQ=DAILY")));
    const Reminder made = device.db().createSeries(start.toMSecsSinceEpoch(), QStringLiteral("pills"), daily);
    ASSERT_EQ(device.sync().exitCode, 0);

    const BotCall due = sentMessage(api, QStringLiteral("🔔 pills"));
    EXPECT_TRUE(due.arguments.value(u"text").toString().contains(QStringLiteral("\n🔁 Every day, ")
                                                                 + start.toString(QStringLiteral("HH:mm"))));
    const QStringList buttons = buttonData(due);
    // A series has the three usual buttons and a fourth one that ends it.
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_TRUE(buttons[3].startsWith(u"x:"));
    const QJsonArray rows = due.arguments.value(u"reply_markup").toObject().value(u"inline_keyboard").toArray();
    ASSERT_EQ(rows.size(), 2) << "Stop repeating on a row of its own";
    EXPECT_EQ(rows[1].toArray()[0].toObject().value(u"text").toString(), QStringLiteral("Stop repeating"));

    // The next day at the same local time, which need not be 24 hours later when the clocks
    // change.
    const qint64 next = start.addDays(1).toMSecsSinceEpoch();
    // The two Done presses are the ones here that carry a message date.
    api.push(callbackUpdate(buttons[0], 78, QDateTime::currentSecsSinceEpoch()));
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"editMessageText" && call.arguments.value(u"text").toString().startsWith(u"✅ pills")
               && call.arguments.value(u"text").toString().contains(u"\nNext: ");
    }));
    ASSERT_EQ(device.sync().exitCode, 0);
    // value(0) gives a default reminder if the list is empty, so a missing one fails the checks
    // below instead of crashing.
    Reminder moved = device.all().value(0);
    // The series moves on in place: same id and still scheduled, with no second reminder for the
    // next day.
    EXPECT_EQ(moved.id, made.id);
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    EXPECT_EQ(moved.dueAt, next);
    EXPECT_EQ(moved.occurrenceAt, next);
    EXPECT_EQ(moved.recurrence, made.recurrence);

    // The same message's Done once more: the series is past it.
    api.push(callbackUpdate(buttons[0], 79, QDateTime::currentSecsSinceEpoch()));
    // A repeated Done must not complete tomorrow's occurrence, so the due time is checked again
    // after the next sync.
    EXPECT_TRUE(answered(api, QStringLiteral("cb-79"), QStringLiteral("already moved on")));
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_EQ(device.all().value(0).dueAt, next);

    // A snooze moves only this occurrence; Stop repeating then completes it.
    api.push(callbackUpdate(buttons[1], 80));
    EXPECT_TRUE(answered(api, QStringLiteral("cb-80")));
    // Pressed while the occurrence is snoozed, so the due time and the occurrence differ at this
    // point.
    api.push(callbackUpdate(buttons[3], 81));
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"editMessageText"
               && call.arguments.value(u"text").toString().contains(u"Repeating stopped");
    }));
    ASSERT_EQ(device.sync().exitCode, 0);
    moved = device.all().value(0);
    EXPECT_EQ(moved.status, ReminderStatus::done);
    EXPECT_EQ(moved.occurrenceAt, next) << "a snooze never moves the occurrence";
    // The rule stays on the completed reminder; only its status ends the series.
    EXPECT_EQ(moved.recurrence, made.recurrence);
}
