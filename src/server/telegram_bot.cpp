#include "server/telegram_bot.h"

#include "i18n/app_strings.h"
#include "nlp/format_when.h"
#include "nlp/parse_reminder.h"
#include "server/key_digest.h"
#include "server/server_log.h"
#include "server/stored_text.h"
#include "store/reminder_database.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimeZone>

#include <stdexcept>

namespace korvanta::server {

namespace {

/// How far after its due message a series' occurrence may lie and the
/// message still count as announcing it (the delivery's own lag).
constexpr qint64 staleOccurrenceSlackMs = 60'000;

constexpr int morningHour = 9;
constexpr int eveningHour = 19;
/// How often the store may refuse one update, while it answers otherwise,
/// before the update is skipped.
constexpr int refusalsBeforeSkip = 3;

AppLang languageOf(const QString &code)
{
    if (code.startsWith(u"ru"))
        return AppLang::ru;
    if (code.startsWith(u"fr"))
        return AppLang::fr;
    return AppLang::en;
}

QString pick(AppLang lang, const char *ru, const char *en, const char *fr)
{
    switch (lang) {
    case AppLang::ru: return QString::fromUtf8(ru);
    case AppLang::fr: return QString::fromUtf8(fr);
    case AppLang::en: break;
    }
    return QString::fromUtf8(en);
}

QString helpText(AppLang lang)
{
    return pick(lang,
                "Я превращаю сообщения в напоминания Korvanta.\n"
                "1. В программе Korvanta откройте настройки и создайте ключ синхронизации.\n"
                "2. Пришлите мне /sync <ключ> — устройства с этим ключом получат общие напоминания.\n"
                "/unsync <ключ> отвязывает ключ, /tz Europe/Berlin задаёт часовой пояс.\n"
                "Повторяющееся напоминание: «каждый понедельник в 9 планёрка».",
                "I turn messages into Korvanta reminders.\n"
                "1. In the Korvanta program, open the settings and generate a sync key.\n"
                "2. Send me /sync <key>: the devices with this key then share your reminders.\n"
                "/unsync <key> unlinks a key, /tz Europe/Berlin sets your time zone.\n"
                "A reminder that repeats: “every monday at 9 stand-up”.",
                "Je transforme les messages en rappels Korvanta.\n"
                "1. Dans Korvanta, ouvrez les réglages et générez une clé de synchronisation.\n"
                "2. Envoyez-moi /sync <clé> : les appareils avec cette clé partagent alors vos rappels.\n"
                "/unsync <clé> délie une clé, /tz Europe/Berlin règle votre fuseau horaire.\n"
                "Un rappel qui se répète : « tous les lundis à 9h réunion ».");
}

QString titleOf(const RemoteReminderDto &reminder, AppLang lang)
{
    if (!reminder.text.trimmed().isEmpty())
        return reminder.text;
    const QString word = pick(lang, "Сообщение", "Message", "Message");
    if (reminder.origin && !reminder.origin->trimmed().isEmpty())
        return word + u' ' + pick(lang, "от", "from", "de") + u' ' + *reminder.origin;
    return word;
}

QString fullName(const QJsonObject &user)
{
    return (user.value(u"first_name").toString() + u' ' + user.value(u"last_name").toString()).trimmed();
}

/// Who a forwarded message came from and a link to it, when Telegram says.
std::pair<std::optional<QString>, std::optional<QString>> forwardOrigin(const QJsonObject &message)
{
    std::optional<QString> name;
    std::optional<QString> url;
    const QJsonObject origin = message.value(u"forward_origin").toObject();
    QJsonObject user = message.value(u"forward_from").toObject();
    QJsonObject chat = message.value(u"forward_from_chat").toObject();
    QString senderName = message.value(u"forward_sender_name").toString();
    qint64 messageId = message.value(u"forward_from_message_id").toInteger();
    if (!origin.isEmpty()) {
        user = origin.value(u"sender_user").toObject();
        chat = origin.value(u"chat").toObject();
        if (chat.isEmpty())
            chat = origin.value(u"sender_chat").toObject();
        senderName = origin.value(u"sender_user_name").toString();
        messageId = origin.value(u"message_id").toInteger();
    }
    if (!user.isEmpty()) {
        name = fullName(user);
        const QString username = user.value(u"username").toString();
        if (!username.isEmpty())
            url = QStringLiteral("https://t.me/") + username;
        else if (user.value(u"id").toInteger() > 0)
            url = QStringLiteral("tg://user?id=%1").arg(user.value(u"id").toInteger());
    } else if (!chat.isEmpty()) {
        name = chat.value(u"title").toString();
        const QString username = chat.value(u"username").toString();
        if (!username.isEmpty())
            url = messageId > 0 ? QStringLiteral("https://t.me/%1/%2").arg(username).arg(messageId)
                                : QStringLiteral("https://t.me/") + username;
    } else if (!senderName.isEmpty()) {
        name = senderName;
    }
    if (name)
        name = StoredText::cleaned(*name);
    if (name && name->isEmpty())
        name.reset();
    if (url && (StoredText::fault(*url) || !TelegramBot::isAllowedOriginUrl(*url)))
        url.reset();
    return {name, url};
}

/// A command's word, lower-cased and without the "@botname" a group adds:
/// "/Sync@korvanta_bot kvt_…" is "/sync".
QString commandOf(const QString &text)
{
    return text.section(u' ', 0, 0).section(u'@', 0, 0).toLower();
}

QJsonObject button(const QString &text, const QString &data)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("callback_data"), data}};
}

QJsonObject keyboardRows(const QList<QList<QJsonObject>> &rows);

QJsonObject keyboard(const QList<QJsonObject> &buttons)
{
    return keyboardRows({buttons});
}

QJsonObject keyboardRows(const QList<QList<QJsonObject>> &rows)
{
    QJsonArray keyboard;
    for (const QList<QJsonObject> &buttons : rows) {
        QJsonArray row;
        for (const QJsonObject &b : buttons)
            row.append(b);
        keyboard.append(row);
    }
    return {{QStringLiteral("inline_keyboard"), keyboard}};
}

/// `text` cut to `length` code units, the last of them an ellipsis, never
/// between the halves of a surrogate pair.
QString cutWithEllipsis(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype keep = std::max<qsizetype>(length - 1, 0);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(u'…');
}

QTimeZone zoneOf(const QString &name)
{
    if (!name.isEmpty()) {
        const QTimeZone zone(name.toUtf8());
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

} // namespace

TelegramBot::TelegramBot(SyncStore &store, TelegramBotOptions options, QObject *parent)
    : QObject(parent), _store(store), _options(std::move(options)),
      _outbox([this](const QString &method) { return _methodUrl(method); }, _options.backoffMs)
{
    if (!_options.clock)
        _options.clock = systemClock();
    _dueTimer.setInterval(_options.dueCheckMs);
    connect(&_dueTimer, &QTimer::timeout, this, &TelegramBot::sendDueReminders);
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &TelegramBot::_poll);
    _stopLimit.setSingleShot(true);
    connect(&_stopLimit, &QTimer::timeout, this, &TelegramBot::_finishStop);
    connect(&_outbox, &TelegramOutbox::idle, this, [this] {
        if (_stopping)
            _finishStop();
    });
}

void TelegramBot::start()
{
    _running = true;
    _stopping = false;
    _stopLimit.stop();
    _releasedEarlierClaims = false;
    _dueTimer.start();
    _poll();
}

void TelegramBot::stop()
{
    _running = false;
    _dueTimer.stop();
    _retryTimer.stop();
    if (_pollReply) {
        QNetworkReply *reply = _pollReply;
        _pollReply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    _stopping = true;
    if (_outbox.isIdle())
        _finishStop();
    else
        _stopLimit.start(_options.stopWaitMs);
}

void TelegramBot::_finishStop()
{
    if (!_stopping)
        return;
    _stopping = false;
    _stopLimit.stop();
    // What is still going out now is dropped; its due messages stay claimed
    // without a confirmation, and the next start sends them again.
    _outbox.abandon();
    emit stopped();
}

QString TelegramBot::fitMessage(const QString &before, const QString &title, const QString &after)
{
    const qsizetype room = longestMessage - before.size() - after.size();
    if (title.size() <= room)
        return before + title + after;
    return cutWithEllipsis(before + cutWithEllipsis(title, std::max<qsizetype>(room, 1)) + after, longestMessage);
}

QString TelegramBot::readTokenFile(const QString &path)
{
    QFile file(path);
    const QFileDevice::Permissions loose = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!file.exists())
        throw std::runtime_error("the bot token file does not exist");
    if (file.permissions() & loose)
        throw std::runtime_error("the bot token file may be read by other users; chmod 600 it");
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the bot token file cannot be read");
    const QString token = QString::fromUtf8(file.readLine(4096)).trimmed();
    if (token.isEmpty())
        throw std::runtime_error("the bot token file is empty");
    return token;
}

bool TelegramBot::isAllowedOriginUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"tg");
}

QUrl TelegramBot::_methodUrl(const QString &method) const
{
    QUrl url = _options.apiBase;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("bot") + _options.token + u'/' + method);
    return url;
}

void TelegramBot::_call(const QString &method, const QJsonObject &arguments, TelegramOutbox::Done done)
{
    _outbox.send(method, arguments, std::move(done));
}

void TelegramBot::_sendMessage(qint64 chatId, const QString &text, const QJsonObject &markup, TelegramOutbox::Done done)
{
    QJsonObject arguments{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("text"), fitMessage({}, text)}};
    if (!markup.isEmpty())
        arguments.insert(QStringLiteral("reply_markup"), markup);
    _call(QStringLiteral("sendMessage"), arguments, std::move(done));
}

void TelegramBot::_poll()
{
    if (!_running || _pollReply)
        return;
    qint64 offset = 0;
    try {
        offset = _store.telegramOffset();
    } catch (const SyncStoreError &error) {
        writeLogLine({{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        _retryTimer.start(_options.backoffMs);
        return;
    }
    QNetworkRequest request(_methodUrl(QStringLiteral("getUpdates")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout((_options.pollTimeoutSeconds + 15) * 1000);
    const QJsonObject arguments{
        {QStringLiteral("offset"), offset},
        {QStringLiteral("timeout"), _options.pollTimeoutSeconds},
        {QStringLiteral("allowed_updates"), QJsonArray{QStringLiteral("message"), QStringLiteral("callback_query")}}};
    _pollReply = _network.post(request, QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    QNetworkReply *reply = _pollReply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (_pollReply != reply)
            return;
        _pollReply = nullptr;
        _handleUpdates(reply->readAll(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
}

void TelegramBot::_handleUpdates(const QByteArray &body, int status)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    if (status != 200 || !answer.value(u"ok").toBool() || !answer.value(u"result").isArray()) {
        int wait = _options.backoffMs;
        const qint64 retryAfter = answer.value(u"parameters").toObject().value(u"retry_after").toInteger();
        if (status == 429 && retryAfter > 0)
            wait = int(std::max<qint64>(wait, std::min<qint64>(retryAfter, 3600) * 1000));
        writeLogLine({{"event", QStringLiteral("telegram-poll-failed")},
                      {"status", QString::number(status)},
                      {"retry-ms", QString::number(wait)}});
        _retryTimer.start(wait);
        emit pollHandled();
        return;
    }
    std::optional<qint64> handled;
    try {
        handled = _store.lastHandledUpdate();
    } catch (const SyncStoreError &error) {
        writeLogLine({{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        _retryTimer.start(_options.backoffMs);
        emit pollHandled();
        return;
    }
    const QJsonArray updates = answer.value(u"result").toArray();
    bool anyNew = false;
    bool stuck = false;
    for (const QJsonValue &value : updates) {
        const QJsonObject update = value.toObject();
        const qint64 id = update.value(u"update_id").toInteger(-1);
        if (id < 0) {
            writeLogLine({{"event", QStringLiteral("telegram-update-skipped")}, {"reason", QStringLiteral("no id")}});
            continue;
        }
        // At the largest id the offset cannot move past it, and the API
        // hands the same update out again.
        if (handled && id <= *handled)
            continue;
        anyNew = true;
        if (!_handleAndAcknowledge(update, id)) {
            stuck = true;
            break;
        }
        handled = id;
    }
    // Nothing new in a full answer: asking again at once would only spin.
    if (stuck || (!anyNew && !updates.isEmpty()))
        _retryTimer.start(_options.backoffMs);
    else
        _poll();
    emit pollHandled();
}

bool TelegramBot::_handleAndAcknowledge(const QJsonObject &update, qint64 id)
{
    try {
        _handleUpdate(update);
        _store.setUpdateHandled(id);
        _refusedUpdate = -1;
        _refusals = 0;
        return true;
    } catch (const SyncStoreError &error) {
        writeLogLine({{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        // A store that does not answer is an outage: the same update is
        // asked for again. One that answers but refuses this update again
        // and again would hold every later update back.
        if (!_store.isReachable())
            return false;
        if (_refusedUpdate != id) {
            _refusedUpdate = id;
            _refusals = 0;
        }
        if (++_refusals < refusalsBeforeSkip)
            return false;
        return _skip(id, QStringLiteral("the store refused it"));
    } catch (const std::exception &) {
        return _skip(id, QStringLiteral("it could not be handled"));
    }
}

bool TelegramBot::_skip(qint64 id, const QString &reason)
{
    writeLogLine(
        {{"event", QStringLiteral("telegram-update-skipped")}, {"update", QString::number(id)}, {"reason", reason}});
    _refusedUpdate = -1;
    _refusals = 0;
    try {
        _store.setUpdateHandled(id);
        return true;
    } catch (const SyncStoreError &error) {
        writeLogLine({{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        return false;
    }
}

void TelegramBot::_handleUpdate(const QJsonObject &update)
{
    if (update.value(u"message").isObject())
        _handleMessage(update.value(u"message").toObject());
    else if (update.value(u"callback_query").isObject())
        _handleCallback(update.value(u"callback_query").toObject());
    else
        writeLogLine(
            {{"event", QStringLiteral("telegram-update-skipped")}, {"reason", QStringLiteral("unknown kind")}});
}

void TelegramBot::_handleMessage(const QJsonObject &message)
{
    const QJsonObject from = message.value(u"from").toObject();
    const qint64 userId = from.value(u"id").toInteger();
    const qint64 chatId = message.value(u"chat").toObject().value(u"id").toInteger();
    if (userId == 0 || chatId == 0) {
        writeLogLine({{"event", QStringLiteral("telegram-update-skipped")}, {"reason", QStringLiteral("no sender")}});
        return;
    }
    const QString languageCode = from.value(u"language_code").toString();
    const AppLang lang = languageOf(languageCode);
    const auto reply = [&](const QString &text, const QJsonObject &markup = {}) { _sendMessage(chatId, text, markup); };

    // A photo, a sticker or a voice message has no text; a caption is the
    // text of a photo.
    QString text = StoredText::cleaned(message.value(u"text").toString());
    if (text.isEmpty())
        text = StoredText::cleaned(message.value(u"caption").toString());
    if (text.size() > longestMessage) {
        reply(pick(lang, "Слишком длинное сообщение для напоминания.", "This message is too long for a reminder.",
                   "Ce message est trop long pour un rappel."));
        return;
    }
    const bool forwarded = message.contains(u"forward_origin") || message.contains(u"forward_from")
                           || message.contains(u"forward_from_chat") || message.contains(u"forward_sender_name");
    // A group shares whatever is sent in it: keys are taken, and reminders
    // made, only in the private chat with the user.
    if (message.value(u"chat").toObject().value(u"type").toString() != u"private") {
        _handleGroupMessage(message, lang, forwarded ? QString() : text);
        return;
    }
    if (!forwarded && text.startsWith(u'/')) {
        const qsizetype space = text.indexOf(u' ');
        _handleCommand(message, commandOf(text), space < 0 ? QString() : text.mid(space + 1).trimmed());
        return;
    }
    const std::optional<ChatUser> user = _store.chatUser(userId);
    if (!user) {
        reply(pick(lang, "Сначала свяжите ключ: /sync <ключ>. Подробнее: /help",
                   "Link a key first: /sync <key>. More: /help", "Liez d’abord une clé : /sync <clé>. Plus : /help"));
        return;
    }
    const auto [origin, originUrl] =
        forwarded ? forwardOrigin(message) : std::pair<std::optional<QString>, std::optional<QString>>{};
    if (forwarded && !origin && text.trimmed().isEmpty()) {
        writeLogLine({{"event", QStringLiteral("telegram-update-skipped")}, {"reason", QStringLiteral("empty")}});
        return;
    }
    if (!forwarded && text.trimmed().isEmpty()) {
        reply(pick(lang, "Напишите, о чём напомнить и когда.", "Write what to remind you of, and when.",
                   "Écrivez de quoi vous rappeler, et quand."));
        return;
    }
    const AppLang userLang = languageCode.isEmpty() ? languageOf(user->language) : lang;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_options.clock(), zoneOf(user->timeZone));
    if (!text.trimmed().isEmpty()) {
        const std::optional<ParsedReminder> parsed = parseReminder(text, morningHour, userLang, now);
        // A moment no desktop accepts (the last day of 9999 in a zone west
        // of UTC) is no usable time: the line gets the presets instead.
        const qint64 due = parsed ? parsed->due.toMSecsSinceEpoch() : 0;
        if (parsed && due >= WireLimits::earliestInstant && due <= WireLimits::latestInstant) {
            _createReminder(userId, *user, parsed->text.isEmpty() && !forwarded ? text.trimmed() : parsed->text, origin,
                            originUrl, due, parsed->recurrence);
            return;
        }
    }
    const QString token = generateUuidV4();
    _store.addPending(token, {userId, text.trimmed(), origin, originUrl});
    const QString prefix = QStringLiteral("p:") + token + u':';
    reply(pick(userLang, "Когда напомнить?", "When should I remind you?", "Quand dois-je vous le rappeler ?"),
          keyboard({button(pick(userLang, "Через час", "In 1 hour", "Dans 1 heure"), prefix + QStringLiteral("1h")),
                    button(pick(userLang, "Вечером", "This evening", "Ce soir"), prefix + QStringLiteral("evening")),
                    button(pick(userLang, "Завтра утром", "Tomorrow morning", "Demain matin"),
                           prefix + QStringLiteral("tomorrow"))}));
}

void TelegramBot::_handleGroupMessage(const QJsonObject &message, AppLang lang, const QString &text)
{
    const qint64 chatId = message.value(u"chat").toObject().value(u"id").toInteger();
    const QString command = commandOf(text);
    const auto reply = [&](const QString &answer) { _sendMessage(chatId, answer); };
    if (command == u"/sync" || command == u"/unsync") {
        _call(QStringLiteral("deleteMessage"),
              {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message_id"), message.value(u"message_id")}});
        reply(pick(lang,
                   "Ключ принимается только в личном чате со мной. Этот ключ видели участники группы: "
                   "создайте в настройках Korvanta новый.",
                   "I take keys only in a private chat with me. The members of this group saw this key: "
                   "generate a new one in Korvanta's settings.",
                   "Je n’accepte les clés qu’en message privé. Les membres de ce groupe ont vu cette clé : "
                   "générez-en une nouvelle dans les réglages de Korvanta."));
    } else if (command == u"/start" || command == u"/help") {
        reply(helpText(lang));
    } else {
        writeLogLine(
            {{"event", QStringLiteral("telegram-update-skipped")}, {"reason", QStringLiteral("not a private chat")}});
    }
}

void TelegramBot::_createReminder(qint64 userId, const ChatUser &user, const QString &text,
                                  const std::optional<QString> &origin, const std::optional<QString> &originUrl,
                                  qint64 dueAt, const std::optional<Recurrence> &series)
{
    Q_UNUSED(userId)
    const qint64 now = _options.clock();
    RemoteReminderDto reminder{.syncId = generateUuidV4(),
                               .text = text,
                               .origin = origin,
                               .originUrl = originUrl,
                               .dueAt = dueAt,
                               .status = ReminderStatus::scheduled,
                               .createdAt = now,
                               .updatedAt = now};
    if (series)
        reminder.seriesKeys = RemoteReminderDto::SeriesKeys{.series = series, .occurrenceAt = dueAt};
    _store.exchange(user.account, 0, {reminder});
    const AppLang lang = languageOf(user.language);
    const QDateTime current = QDateTime::fromMSecsSinceEpoch(now, zoneOf(user.timeZone));
    QString after = QStringLiteral(" — ") + formatDue(dueAt, lang, current);
    if (series)
        after += QStringLiteral("\n🔁 ") + AppStrings::of(lang).recurrenceText(*series, dueAt, current.timeZone());
    _sendMessage(user.chatId, fitMessage(QStringLiteral("✅ "), titleOf(reminder, lang), after));
    writeLogLine({{"event", QStringLiteral("telegram-reminder-created")}, {"account", user.account}});
}

void TelegramBot::_handleCommand(const QJsonObject &message, const QString &command, const QString &argument)
{
    const QJsonObject from = message.value(u"from").toObject();
    const qint64 userId = from.value(u"id").toInteger();
    const qint64 chatId = message.value(u"chat").toObject().value(u"id").toInteger();
    const QString languageCode = from.value(u"language_code").toString();
    const AppLang lang = languageOf(languageCode);
    const auto reply = [&](const QString &text) { _sendMessage(chatId, text); };

    if (command == u"/sync" || command == u"/unsync") {
        // The key is a secret the chat keeps: the message goes, whatever its
        // fate, and the key itself is never logged.
        if (!argument.isEmpty())
            _call(QStringLiteral("deleteMessage"),
                  {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message_id"), message.value(u"message_id")}});
        if (!KeyDigest::isLinkable(argument)) {
            reply(pick(lang,
                       "Это не похоже на ключ синхронизации. Создайте ключ в настройках Korvanta и пришлите "
                       "/sync <ключ>.",
                       "That does not look like a sync key. Generate one in Korvanta's settings and send "
                       "/sync <key>.",
                       "Cela ne ressemble pas à une clé de synchronisation. Générez-en une dans les réglages de "
                       "Korvanta et envoyez /sync <clé>."));
            return;
        }
        const QString digest = KeyDigest::of(argument);
        const QString deleteNote = pick(lang, "\nЕсли сообщение с ключом ещё видно, удалите его.",
                                        "\nIf the message with the key is still in the chat, delete it.",
                                        "\nSi le message contenant la clé est encore visible, supprimez-le.");
        if (command == u"/sync") {
            const QString account = _store.linkChatKey(userId, chatId, name(lang), digest);
            writeLogLine({{"event", QStringLiteral("telegram-key-linked")},
                          {"account", account},
                          {"key", KeyDigest::prefix(digest)}});
            reply(pick(lang, "Ключ связан: устройства с этим ключом теперь видят ваши напоминания.",
                       "Key linked: the devices with this key now share your reminders.",
                       "Clé liée : les appareils avec cette clé partagent désormais vos rappels.")
                  + deleteNote);
        } else {
            const bool removed = _store.unlinkChatKey(userId, digest);
            reply((removed
                       ? pick(lang, "Ключ отвязан.", "Key unlinked.", "Clé déliée.")
                       : pick(lang, "Этот ключ не связан с вашим аккаунтом.", "This key is not linked to your account.",
                              "Cette clé n’est pas liée à votre compte."))
                  + deleteNote);
        }
        return;
    }
    if (command == u"/tz") {
        const std::optional<ChatUser> user = _store.chatUser(userId);
        const QTimeZone zone(argument.toUtf8());
        if (!user) {
            reply(pick(lang, "Сначала свяжите ключ: /sync <ключ>.", "Link a key first: /sync <key>.",
                       "Liez d’abord une clé : /sync <clé>."));
        } else if (argument.isEmpty() || !zone.isValid()) {
            reply(pick(lang, "Неизвестный часовой пояс. Пример: /tz Europe/Berlin",
                       "Unknown time zone. For example: /tz Europe/Berlin",
                       "Fuseau horaire inconnu. Par exemple : /tz Europe/Berlin"));
        } else {
            _store.setChatTimeZone(userId, QString::fromUtf8(zone.id()));
            reply(pick(lang, "Часовой пояс: ", "Time zone: ", "Fuseau horaire : ") + QString::fromUtf8(zone.id()));
        }
        return;
    }
    if (command == u"/start" || command == u"/help") {
        reply(helpText(lang));
        return;
    }
    reply(pick(lang, "Неизвестная команда.\n\n", "Unknown command.\n\n", "Commande inconnue.\n\n") + helpText(lang));
}

void TelegramBot::_handleCallback(const QJsonObject &callback)
{
    const QString callbackId = callback.value(u"id").toString();
    const QJsonObject from = callback.value(u"from").toObject();
    const qint64 userId = from.value(u"id").toInteger();
    const QJsonObject message = callback.value(u"message").toObject();
    const qint64 chatId = message.value(u"chat").toObject().value(u"id").toInteger();
    const QString data = callback.value(u"data").toString();
    const AppLang lang = languageOf(from.value(u"language_code").toString());
    const auto answer = [&](const QString &text) {
        _call(QStringLiteral("answerCallbackQuery"),
              {{QStringLiteral("callback_query_id"), callbackId}, {QStringLiteral("text"), text}});
    };
    const auto edit = [&](const QString &text) {
        if (chatId != 0)
            _call(QStringLiteral("editMessageText"), {{QStringLiteral("chat_id"), chatId},
                                                      {QStringLiteral("message_id"), message.value(u"message_id")},
                                                      {QStringLiteral("text"), fitMessage({}, text)}});
    };
    const QString gone =
        pick(lang, "Этого напоминания больше нет.", "This reminder no longer exists.", "Ce rappel n’existe plus.");

    const std::optional<ChatUser> user = _store.chatUser(userId);
    const qsizetype colon = data.indexOf(u':');
    if (!user || colon < 0) {
        answer(gone);
        return;
    }
    const QString action = data.left(colon);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_options.clock(), zoneOf(user->timeZone));

    if (action == u"p") {
        const QString rest = data.mid(colon + 1);
        const qsizetype split = rest.lastIndexOf(u':');
        const QString token = rest.left(split);
        const std::optional<QDateTime> due = presetDue(rest.mid(split + 1), morningHour, eveningHour, now);
        std::optional<PendingReminder> pending = split > 0 && due ? _store.takePending(token) : std::nullopt;
        if (pending && pending->userId != userId) {
            _store.addPending(token, *pending);
            pending.reset();
        }
        if (!pending) {
            answer(gone);
            return;
        }
        _createReminder(userId, *user, pending->text, pending->origin, pending->originUrl, due->toMSecsSinceEpoch());
        edit(fitMessage({}, titleOf({.text = pending->text, .origin = pending->origin}, lang),
                        QStringLiteral(" — ") + formatDue(due->toMSecsSinceEpoch(), lang, now)));
        answer(QString());
        return;
    }

    // The data of a button may be anything a client sends: whatever does
    // not name a reminder of this user is answered, and the message it came
    // with is left as it is.
    if (action != u"d" && action != u"x" && action != u"s10" && action != u"s60") {
        answer(gone);
        return;
    }
    const QString reference = data.mid(colon + 1);
    const std::optional<QString> syncId =
        reference.startsWith(u'#') ? _store.syncIdOfButton(user->account, reference.mid(1)) : reference;
    std::optional<RemoteReminderDto> reminder = syncId ? _store.reminder(user->account, *syncId) : std::nullopt;
    if (!reminder) {
        answer(gone);
        return;
    }
    // As the desktop's own actions on the reminder as it is now: Done
    // completes it whatever its state; a snooze takes only a reminder still
    // active or a note, never one completed or trashed since the message.
    const bool snooze = action != u"d" && action != u"x";
    const std::optional<Recurrence> series =
        reminder->seriesKeys ? reminder->seriesKeys->series : std::optional<Recurrence>();
    const bool waiting = reminder->status == ReminderStatus::scheduled || reminder->status == ReminderStatus::sent;
    const qint64 occurrence = series ? reminder->seriesKeys->occurrenceAt.value_or(reminder->dueAt) : 0;
    // A due message names the occurrence it was sent for: once the series
    // has moved on past the moment the message came (Done on a desktop),
    // its Done and Stop would act on an occurrence it never announced.
    const qint64 sentAt = message.value(u"date").toInteger() * 1000;
    if (!snooze && series && waiting && sentAt > 0 && occurrence > sentAt + staleOccurrenceSlackMs) {
        answer(pick(lang, "Серия уже перешла к следующему разу: ", "The series has already moved on: ",
                    "La série est déjà passée à la suivante : ")
               + formatDue(reminder->dueAt, lang, now));
        return;
    }
    if (action == u"x" && !series) {
        answer(pick(lang, "Это напоминание больше не повторяется.", "This reminder no longer repeats.",
                    "Ce rappel ne se répète plus."));
        return;
    }
    if (snooze && reminder->status == ReminderStatus::done) {
        answer(pick(lang, "Это напоминание уже выполнено, откладывать нечего.",
                    "This reminder is already done: nothing to snooze.", "Ce rappel est déjà fait : rien à reporter."));
        return;
    }
    if (snooze && reminder->status == ReminderStatus::cancelled) {
        answer(pick(lang, "Это напоминание в корзине, откладывать нечего.",
                    "This reminder is in the trash: nothing to snooze.",
                    "Ce rappel est dans la corbeille : rien à reporter."));
        return;
    }
    // A newer `updated_at` wins the exchange. The stored one reads within
    // WireLimits, so the step never overflows, and the result stays there.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    reminder->updatedAt = reminder->updatedAt >= WireLimits::latestInstant ? WireLimits::latestInstant
                                                                           : std::max(nowMs, reminder->updatedAt + 1);
    reminder->nextNagAt.reset();
    QString shown;
    // Done on a series moves it on, as the desktop's Done does; Stop
    // repeating, or a series at its end, completes it.
    const std::optional<qint64> next = action == u"d" && series && waiting
                                           ? series->nextAfter(std::max(nowMs, occurrence), now.timeZone())
                                           : std::nullopt;
    if (next) {
        reminder->status = ReminderStatus::scheduled;
        reminder->nagCount = 0;
        reminder->dueAt = *next;
        reminder->seriesKeys->occurrenceAt = *next;
        shown = fitMessage(QStringLiteral("✅ "), titleOf(*reminder, lang),
                           u'\n' + AppStrings::of(lang).toastNextOccurrence(*next, now));
    } else if (!snooze) {
        reminder->status = ReminderStatus::done;
        shown = fitMessage(QStringLiteral("✅ "), titleOf(*reminder, lang),
                           action == u"x" ? u'\n' + AppStrings::of(lang).toastStoppedRepeating() : QString());
    } else {
        reminder->status = ReminderStatus::scheduled;
        reminder->nagCount = 0;
        reminder->dueAt = nowMs + (action == u"s10" ? 10 : 60) * 60'000;
        shown = fitMessage(QStringLiteral("⏰ "), titleOf(*reminder, lang),
                           QStringLiteral(" — ") + formatDue(reminder->dueAt, lang, now));
    }
    const ExchangeResult result = _store.exchange(user->account, 0, {*reminder});
    if (!result.rejected.isEmpty()) {
        answer(pick(lang, "Напоминание уже изменено на другом устройстве.", "The reminder changed on another device.",
                    "Le rappel a changé sur un autre appareil."));
        return;
    }
    edit(shown);
    answer(QString());
}

QString TelegramBot::_buttonData(const QString &action, const QString &account, const QString &syncId)
{
    const QString direct = action + u':' + syncId;
    if (direct.toUtf8().size() <= longestButtonData && !syncId.startsWith(u'#'))
        return direct;
    return action + QStringLiteral(":#") + _store.buttonToken(account, syncId);
}

QJsonObject TelegramBot::_dueKeyboard(const ChatDelivery &delivery, AppLang lang)
{
    const QString &account = delivery.account;
    const QString &syncId = delivery.reminder.syncId;
    QList<QList<QJsonObject>> rows{
        {button(pick(lang, "Готово", "Done", "Fait"), _buttonData(QStringLiteral("d"), account, syncId)),
         button(pick(lang, "+10 мин", "+10 min", "+10 min"), _buttonData(QStringLiteral("s10"), account, syncId)),
         button(pick(lang, "+1 час", "+1 hour", "+1 heure"), _buttonData(QStringLiteral("s60"), account, syncId))}};
    // A series' own button on a row of its own: four would crowd one row.
    if (delivery.reminder.seriesKeys && delivery.reminder.seriesKeys->series)
        rows.append({button(AppStrings::of(lang).stopRepeating(), _buttonData(QStringLiteral("x"), account, syncId))});
    return keyboardRows(rows);
}

void TelegramBot::sendDueReminders()
{
    if (!_running)
        return;
    QList<ChatDelivery> due;
    try {
        // Only one process runs the bot, so a claim this run did not make
        // was left unconfirmed by a stop or a crash.
        if (!_releasedEarlierClaims) {
            const int released = _store.releaseUnconfirmedChatDeliveries();
            _releasedEarlierClaims = true;
            if (released > 0)
                writeLogLine({{"event", QStringLiteral("telegram-due-resent")}, {"count", QString::number(released)}});
        }
        due = _store.takeDueForChats(_options.clock());
    } catch (const SyncStoreError &error) {
        writeLogLine({{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        return;
    }
    for (const ChatDelivery &delivery : std::as_const(due)) {
        try {
            _sendDue(delivery);
        } catch (const SyncStoreError &error) {
            // Left claimed without a confirmation: the next start sends it.
            writeLogLine(
                {{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        }
    }
}

void TelegramBot::_sendDue(const ChatDelivery &delivery)
{
    const AppLang lang = languageOf(delivery.language);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_options.clock(), zoneOf(delivery.timeZone));
    QString after;
    if (delivery.reminder.origin && !delivery.reminder.text.trimmed().isEmpty()
        && !delivery.reminder.origin->trimmed().isEmpty())
        after += QStringLiteral("\n📨 ") + pick(lang, "от", "from", "de") + u' ' + *delivery.reminder.origin;
    after += u'\n' + formatDue(delivery.reminder.dueAt, lang, now);
    if (delivery.reminder.seriesKeys && delivery.reminder.seriesKeys->series)
        after += QStringLiteral("\n🔁 ")
                 + AppStrings::of(lang).recurrenceText(*delivery.reminder.seriesKeys->series,
                                                       delivery.reminder.seriesKeys->occurrenceAt, now.timeZone());
    const QString text = fitMessage(QStringLiteral("🔔 "), titleOf(delivery.reminder, lang), after);
    _sendMessage(delivery.chatId, text, _dueKeyboard(delivery, lang), [this, delivery](bool taken) {
        if (!taken)
            writeLogLine({{"event", QStringLiteral("telegram-due-refused")}, {"account", delivery.account}});
        // Refused for good counts as delivered: sending it again would
        // only be refused again.
        try {
            _store.confirmChatDelivery(delivery);
        } catch (const SyncStoreError &error) {
            writeLogLine(
                {{"event", QStringLiteral("telegram-store-failed")}, {"error", QString::fromUtf8(error.what())}});
        }
    });
}

} // namespace korvanta::server
