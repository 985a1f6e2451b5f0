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
#include <memory>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// The chat links this key and the devices sync with it, so both sides meet in one account. The
// first test also searches the server log for this exact text.
const QString key = QStringLiteral("kvt_chatCHATchat0123");
constexpr qint64 userId = 42;

// The chat id equals the sender's id and the type is "private", which is how a one-to-one chat
// looks to the bot. No update id is set here; `api.push` returns the one that polls later ask for
// by offset.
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

// The query id is built from the message id, so 78 becomes "cb-78". Presses that must be told
// apart by their answers need different message ids.
QJsonObject callbackUpdate(const QString &data, qint64 messageId = 77)
{
    return {{QStringLiteral("callback_query"),
             QJsonObject{{QStringLiteral("id"), QStringLiteral("cb-%1").arg(messageId)},
                         {QStringLiteral("from"), QJsonObject{{QStringLiteral("id"), userId},
                                                              {QStringLiteral("first_name"), QStringLiteral("Ann")},
                                                              {QStringLiteral("language_code"), QStringLiteral("en")}}},
                         {QStringLiteral("message"),
                          QJsonObject{{QStringLiteral("message_id"), messageId},
                                      {QStringLiteral("chat"), QJsonObject{{QStringLiteral("id"), userId}}}}},
                         {QStringLiteral("data"), data}}}};
}

/// The callback data of the buttons of a recorded message, in order.
QStringList buttonData(const BotCall &call)
{
    QStringList data;
    // Rows are flattened from top to bottom. A message without a keyboard gives an empty list,
    // since missing JSON values convert to empty objects and arrays.
    for (const QJsonValue &row : call.arguments.value(u"reply_markup").toObject().value(u"inline_keyboard").toArray()) {
        for (const QJsonValue &button : row.toArray())
            data.append(button.toObject().value(u"callback_data").toString());
    }
    return data;
}

// Goes by recorded calls, not by deliveries: a `sendMessage` the API refused is in the list too,
// and the refusal test counts on that. Edited messages are not included.
QStringList sentTexts(const FakeBotApi &api)
{
    QStringList texts;
    for (const BotCall &call : api.calls(QStringLiteral("sendMessage")))
        texts.append(call.arguments.value(u"text").toString());
    return texts;
}

class TelegramBotTest : public ::testing::TestWithParam<Backend>
{
protected:
    // The token file must exist before the server starts, because the server gets only its path.
    // The token ends in a newline, so a bot that links a chat has also coped with that.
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
        // The retry and due-check intervals are tens of milliseconds so that a refused or due
        // message goes out quickly while a test waits for it.
        server = std::make_unique<ServerProcess>(
            database.argument(),
            QStringList{QStringLiteral("--telegram-token-file"), tokenFile, QStringLiteral("--telegram-api"),
                        api.baseUrl(), QStringLiteral("--telegram-poll-timeout"), QStringLiteral("1"),
                        QStringLiteral("--telegram-retry-ms"), QStringLiteral("20"),
                        QStringLiteral("--telegram-due-check-ms"), QStringLiteral("50")}
                + extra);
    }

    // Returns once the bot has confirmed the link, so a later sync with `key` finds the account. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void linkChat()
    {
        api.push(messageUpdate(QStringLiteral("/sync ") + key));
        ASSERT_TRUE(api.waitForMessage(QStringLiteral("Key linked"))) << sentTexts(api).join(u'|').toStdString();
    }

    /// A reminder made on the desktop, due a minute ago, pushed.
    Reminder pushDue(Device &device, const QString &text)
    {
        // 60'000 ms before now, so the reminder is already due when the sync brings it to the
        // server and the next due check can pick it up.
        const Reminder made = device.db().createReminder(QDateTime::currentMSecsSinceEpoch() - 60'000, text);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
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
        // The first message must be out before the server stops. Otherwise the restarted server
        // could be the one to send it, and the count below would prove nothing about repeats.
        ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 first due")));
        server->terminate();
        startServer();
        restarted = std::make_unique<Device>(server->baseUrl(), key);
        pushDue(*restarted, QStringLiteral("second due"));
        // The second reminder doubles as a marker: once it arrives, the restarted bot has looked
        // for due reminders, so a repeat of the first would have had its chance to show up in the
        // count.
        ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 second due")));
        EXPECT_EQ(sentTexts(api).filter(QStringLiteral("first due")).size(), 1)
            << sentTexts(api).join(u'|').toStdString();
    }

    QTemporaryDir dir;
    QString tokenFile;
    TestDatabase database{GetParam()};
    FakeBotApi api;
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
    // "fr-FR" has to be matched by its language part, and "de" expects the English answer as the
    // fallback. The same key is sent three times, so linking it again must give the same
    // confirmation.
    for (const Case &c : {Case{"ru", "Ключ связан"}, Case{"fr-FR", "Clé liée"}, Case{"de", "Key linked"}}) {
        api.push(messageUpdate(QStringLiteral("/sync ") + key, QString::fromUtf8(c.language), 9));
        EXPECT_TRUE(api.waitForMessage(QString::fromUtf8(c.answer))) << c.language;
    }
    // All three messages carry id 9, so this shows that a deletion happened, not that there were
    // three.
    EXPECT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"deleteMessage" && call.arguments.value(u"message_id").toInteger() == 9;
    }));
    // The account answers a device with that key; the key never reaches the log.
    Device device(server->baseUrl(), key);
    EXPECT_EQ(device.sync().exitCode, 0);
    EXPECT_FALSE(server->log().contains(key));
    EXPECT_FALSE(server->log().contains(FakeBotApi::token()));

    api.push(messageUpdate(QStringLiteral("/sync short")));
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("does not look like a sync key")));

    // Unlinked, the key no longer opens the account; a second try says so.
    api.push(messageUpdate(QStringLiteral("/unsync ") + key));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("Key unlinked.")));
    // The same device synced with exit code 0 above, so only the unlinking can account for the
    // failure now.
    EXPECT_NE(device.sync().exitCode, 0);
    api.push(messageUpdate(QStringLiteral("/unsync ") + key));
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("This key is not linked to your account.")));
}

TEST_P(TelegramBotTest, AGroupChatGetsNoKeyLinkedAndNoReminderMade)
{
    // Moves an update into a group while the sender stays user 42, so the bot can tell the two
    // apart only by the chat. QJsonObject hands out copies, so the changed message has to be
    // inserted back into the update.
    const auto inGroup = [](QJsonObject update) {
        QJsonObject message = update.value(u"message").toObject();
        message.insert(QStringLiteral("chat"), QJsonObject{{QStringLiteral("id"), -100123},
                                                           {QStringLiteral("type"), QStringLiteral("supergroup")},
                                                           {QStringLiteral("title"), QStringLiteral("Family")}});
        update.insert(QStringLiteral("message"), message);
        return update;
    };
    // In groups a command may carry the bot's name; "/sync@korvanta_bot" must still be recognised
    // as a sync command for the refusal to come.
    api.push(inGroup(messageUpdate(QStringLiteral("/sync@korvanta_bot ") + key, QStringLiteral("en"), 31)));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("only in a private chat")));
    // The key was visible to the whole group, so the deletion must name the group's chat id and
    // not the sender's.
    EXPECT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"deleteMessage" && call.arguments.value(u"message_id").toInteger() == 31
               && call.arguments.value(u"chat_id").toInteger() == -100123;
    }));
    Device device(server->baseUrl(), key);
    // The refusal must also hold on the server: a device with this key still finds no account.
    EXPECT_NE(device.sync().exitCode, 0);

    // Linked in private, a line typed in the group still makes nothing.
    linkChat();
    api.push(inGroup(messageUpdate(QStringLiteral("group line tomorrow at 9"))));
    // Sent after the group line on purpose: its confirmation is the signal to sync and check that
    // only this one was stored. The time words are cut from the text, which leaves "private line".
    api.push(messageUpdate(QStringLiteral("private line tomorrow at 9")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ private line")));
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_EQ(device.texts(), QStringList{QStringLiteral("private line")});
}

TEST_P(TelegramBotTest, ATypedMessageAndAForwardedOneComeDownToTheDesktop)
{
    linkChat();
    api.push(messageUpdate(QStringLiteral("call the plumber tomorrow at 10:00")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ call the plumber")));

    QJsonObject forwarded = messageUpdate(QStringLiteral("pay the rent tomorrow at 9:00"));
    // `value()` returns a copy, so the origin is added to `inner` and the whole message is put
    // back before the push.
    QJsonObject inner = forwarded.value(u"message").toObject();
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
    // Branches on the text instead of the position, so the test does not depend on the order in
    // which the store lists the two.
    for (const Reminder &reminder : all) {
        EXPECT_EQ(reminder.status, ReminderStatus::scheduled);
        if (reminder.text == u"pay the rent") {
            // The origin is the sender's first name and the link is made from the username. The
            // typed message has neither, so its origin must be absent, not empty.
            EXPECT_EQ(reminder.origin, QStringLiteral("Boris"));
            EXPECT_EQ(reminder.originUrl, QStringLiteral("https://t.me/boris"));
        } else {
            EXPECT_EQ(reminder.text, QStringLiteral("call the plumber"));
            EXPECT_FALSE(reminder.origin.has_value());
        }
    }
}

TEST_P(TelegramBotTest, ALineWithoutATimeGetsThePresetsAndAPressMakesTheReminder)
{
    linkChat();
    api.push(messageUpdate(QStringLiteral("buy milk")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("When should I remind you?")));
    // The question has just arrived and nothing else was pushed since, so it is the last message
    // sent.
    const QStringList presets = buttonData(api.calls(QStringLiteral("sendMessage")).constLast());
    ASSERT_EQ(presets.size(), 3);
    // Only the endings are compared; what stands before them is left open and is passed back
    // unchanged by the press.
    EXPECT_TRUE(presets[0].endsWith(u":1h"));
    EXPECT_TRUE(presets[1].endsWith(u":evening"));
    EXPECT_TRUE(presets[2].endsWith(u":tomorrow"));

    api.push(callbackUpdate(presets[0]));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ buy milk")));
    // A second press of a used button makes nothing.
    api.push(callbackUpdate(presets[1], 78));
    // Waits for the answer to "cb-78" in particular, since the first press has the id "cb-77".
    // Without this the sync could run before the second press was handled and miss a wrongly made
    // reminder.
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"answerCallbackQuery"
               && call.arguments.value(u"callback_query_id").toString() == u"cb-78";
    }));

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_EQ(device.texts(), QStringList{QStringLiteral("buy milk")});
}

TEST_P(TelegramBotTest, ADueReminderIsSentOnceAcrossARestartAndItsDoneButtonCompletesItOnTheDesktop)
{
    // The helper's ASSERTs return only from the helper. This wrapper ends the test as well, so the
    // search below does not run without a sent message.
    ASSERT_NO_FATAL_FAILURE(sendDueAcrossARestart());

    const BotCall dueMessage = *std::find_if(api.calls().begin(), api.calls().end(), [](const BotCall &call) {
        return call.arguments.value(u"text").toString().contains(u"🔔 first due");
    });
    const QStringList buttons = buttonData(dueMessage);
    ASSERT_EQ(buttons.size(), 3);
    // The first button is the one that completes the reminder. Its message was sent before the
    // restart, so the new process must understand button data it did not hand out itself.
    api.push(callbackUpdate(buttons[0]));
    // The edit to a text starting with "✅" shows that the press was carried out, so the sync that
    // follows can bring the new status down.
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
    EXPECT_EQ(first->status, ReminderStatus::done);
}

TEST_P(TelegramBotTest, LinkingAKeyTheDevicesAlreadySyncWithKeepsWhatTheyStored)
{
    // The server from SetUp refuses a key that no chat has linked. With this option the device can
    // sync and store a reminder before the chat knows the key.
    server->terminate();
    startServer({QStringLiteral("--link-on-first-use")});
    Device device(server->baseUrl(), key);
    pushDue(device, QStringLiteral("stored before the link"));

    linkChat();
    // The reminder was already due and on the server before the link, so linking must attach the
    // chat to the existing account instead of starting an empty one.
    EXPECT_TRUE(api.waitForMessage(QStringLiteral("🔔 stored before the link")));
    api.push(messageUpdate(QStringLiteral("call mom tomorrow at 9")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ call mom")));
    ASSERT_EQ(device.sync().exitCode, 0);
    EXPECT_EQ(device.texts(), (QStringList{QStringLiteral("call mom"), QStringLiteral("stored before the link")}));
}

TEST_P(TelegramBotTest, AReminderCompletedOnTheDesktopFirstIsNeverSent)
{
    linkChat();
    Device device(server->baseUrl(), key);
    // Created and completed locally before any sync. The sync inside the next `pushDue` carries it
    // together with the marker, so the server first sees it as done.
    const Reminder done =
        device.db().createReminder(QDateTime::currentMSecsSinceEpoch() - 60'000, QStringLiteral("done already"));
    ASSERT_TRUE(device.db().setStatus(done.id, ReminderStatus::done));
    pushDue(device, QStringLiteral("marker"));
    // The marker travels in the same sync and is due as well, so its arrival shows that the bot
    // has been through a due check with both on the server.
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("🔔 marker")));
    EXPECT_TRUE(sentTexts(api).filter(QStringLiteral("done already")).isEmpty());
}

TEST_P(TelegramBotTest, ADueMessageTheApiRefusesGoesOutAtTheNextLookAndOnlyThen)
{
    struct Case
    {
        int status;
        const char *body;
    };
    linkChat();
    Device device(server->baseUrl(), key);
    // One refusal with a JSON error body and one with HTML that does not parse; both must lead to
    // another try.
    for (const Case &c : {Case{429, R"({"ok":false,"error_code":429,"description":"Too Many Requests"})"},
                          Case{502, "<html>Bad Gateway</html>"}}) {
        const QString title = QStringLiteral("refused %1").arg(c.status);
        // Set up before the push and after the link was confirmed, so the next `sendMessage`, the
        // one refused, is the due reminder.
        api.failNextCall(QStringLiteral("sendMessage"), c.status, c.body);
        pushDue(device, title);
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
    // Two cases with two tries each give 4; "refused" matches both titles, and a further repeat of
    // either would make it 5.
    EXPECT_EQ(sentTexts(api).filter(QStringLiteral("refused")).size(), 4) << sentTexts(api).join(u'|').toStdString();
}

TEST_P(TelegramBotTest, BadInputGetsAnAnswerAndLosesNothing)
{
    linkChat();
    // Unreadable items, then updates the bot can read: it keeps going.
    api.pushRaw(QJsonValue(17));
    api.push({{QStringLiteral("message"), QStringLiteral("not an object")}});
    api.push(messageUpdate(QString(100'000, u'x')));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("too long")));
    api.push(messageUpdate(QStringLiteral("/frobnicate")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("Unknown command")));
    // A well-formed id that belongs to no stored reminder: the press still needs an answer, and
    // here it must say that the reminder is gone.
    api.push(callbackUpdate(QStringLiteral("d:00000000-0000-4000-8000-000000000000")));
    ASSERT_TRUE(api.waitFor([](const BotCall &call) {
        return call.method == u"answerCallbackQuery"
               && call.arguments.value(u"text").toString().contains(u"no longer exists");
    }));

    // The API refuses twice: the bot backs off, asks with the same offset and
    // the waiting update is handled once.
    api.failNextPoll(
        429, R"({"ok":false,"error_code":429,"description":"Too Many Requests","parameters":{"retry_after":0}})");
    api.failNextPoll(500, "<html>oops</html>");
    // Counted before the push, so `mid()` below leaves out polls made before the update was
    // waiting.
    const qsizetype pollsBefore = api.calls(QStringLiteral("getUpdates")).size();
    const qint64 id = api.push(messageUpdate(QStringLiteral("water plants tomorrow at 8:00")));
    ASSERT_TRUE(api.waitForMessage(QStringLiteral("✅ water plants")));
    // A poll held open when the failures were set up takes the first one, so
    // two or three polls follow here; each asks from the waiting update on.
    const QList<BotCall> polls = api.calls(QStringLiteral("getUpdates")).mid(pollsBefore);
    // In the Bot API an offset above an update's id confirms that update and it is not delivered
    // again. Asking with exactly `id` more than once shows that the refused polls did not skip it.
    const auto askedForIt = std::count_if(polls.begin(), polls.end(), [id](const BotCall &poll) {
        return poll.arguments.value(u"offset").toInteger() == id;
    });
    EXPECT_GE(askedForIt, 2);
    // After the update is handled the offset may move past `id`, but it must not fall below it,
    // which would ask for older updates again.
    for (const BotCall &poll : polls)
        EXPECT_GE(poll.arguments.value(u"offset").toInteger(), id);
    EXPECT_EQ(sentTexts(api).filter(QStringLiteral("water plants")).size(), 1);

    Device device(server->baseUrl(), key);
    ASSERT_EQ(device.sync().exitCode, 0);
    // The list holds this one reminder, so none of the bad input above was stored as one.
    EXPECT_EQ(device.texts(), QStringList{QStringLiteral("water plants")});
}

INSTANTIATE_TEST_SUITE_P(SQLite, TelegramBotTest, ::testing::Values(Backend::sqlite),
                         [](const auto &info) { return backendName(info.param); });

/// The promise that matters most across processes, on the shared database.
class TelegramBotOnPostgres : public TelegramBotTest
{};

// A TEST_P belongs to the suite it names, so the tests of the base fixture are not repeated here;
// only its setup and helpers are inherited.
TEST_P(TelegramBotOnPostgres, ADueReminderIsSentOnceAcrossARestart)
{
    sendDueAcrossARestart();
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, TelegramBotOnPostgres, ::testing::Values(Backend::postgresql),
                         [](const auto &info) { return backendName(info.param); });

} // namespace
