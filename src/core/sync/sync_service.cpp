#include "sync/sync_service.h"

#include "models/remote_reminder_dto.h"
#include "store/reminder_database.h"
#include "sync/sync_response.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

#include <qcoro/qcoronetworkreply.h>
#include <sodium.h>

namespace korvanta {

namespace {

Q_LOGGING_CATEGORY(syncLog, "korvanta.sync")

/// Longest stretch of a failure body quoted in the error text.
constexpr qsizetype errorBodyLimit = 120;

/// Replies are deleted from the event loop: the last reference may go while
/// the reply is still emitting `finished`.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

/// Whatever a server or library puts in a message, the key never shows.
QString withoutSecret(QString message, const QString &key)
{
    if (!key.isEmpty())
        message.replace(key, QStringLiteral("***"));
    return message;
}

QString failureText(int status, const QByteArray &bytes, const QString &key)
{
    // Masked before the cut, so that no part of an echoed key survives it.
    const QString body = withoutSecret(QString::fromUtf8(bytes), key); // malformed sequences become U+FFFD
    if (status == 401 && body.toLower().contains(u"unlinked"))
        return QStringLiteral("unlinked");
    return QStringLiteral("HTTP %1: %2").arg(status).arg(body.left(errorBodyLimit));
}

QByteArray requestBody(qint64 cursor, const QList<QByteArray> &changes)
{
    qsizetype size = 32;
    for (const QByteArray &change : changes)
        size += change.size() + 1;
    QByteArray body;
    body.reserve(size);
    body += "{\"cursor\":";
    body += QByteArray::number(cursor);
    body += ",\"changes\":[";
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (i > 0)
            body += ',';
        body += changes.at(i);
    }
    body += "]}";
    return body;
}

} // namespace

QString name(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::disabled: return QStringLiteral("disabled");
    case SyncPhase::syncing: return QStringLiteral("syncing");
    case SyncPhase::synced: return QStringLiteral("synced");
    case SyncPhase::error: return QStringLiteral("error");
    }
    return {};
}

QString generateSyncKey()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("secure random generator unavailable");
    QByteArray bytes(12, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    const QByteArray encoded = bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("kvt_") + QString::fromLatin1(encoded);
}

QString syncRequestUrl(const QString &serverUrl)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    return serverUrl.trimmed().remove(trailingSlashes) + QStringLiteral("/v1/sync");
}

SyncService::SyncService(ReminderDatabase &database, ReadSettings readSettings, OnRemoteMerged onRemoteMerged,
                         OnSnapshot onSnapshot, Clock clock, SyncTiming timing)
    : _database(database), _readSettingsCallback(std::move(readSettings)), _onRemoteMerged(std::move(onRemoteMerged)),
      _onSnapshot(std::move(onSnapshot)), _clock(clock ? std::move(clock) : systemClock()), _timing(timing),
      _http(std::make_unique<QNetworkAccessManager>())
{}

SyncService::~SyncService()
{
    // An aborted reply resumes its exchange at once; it must find the
    // service gone rather than half destroyed.
    *_alive = false;
    dispose();
}

AppSettings SyncService::_readSettings() const
{
    return _readSettingsCallback ? _readSettingsCallback() : _database.getSettings();
}

void SyncService::_emit(const SyncSnapshot &snapshot)
{
    _snapshot = snapshot;
    if (_onSnapshot)
        _onSnapshot(_snapshot);
}

void SyncService::_syncDetached()
{
    syncNow(); // runs on by itself; the outcome is published as a snapshot
}

bool SyncService::_configured() const
{
    try {
        return _readSettings().syncConfigured();
    } catch (const std::exception &error) {
        qCWarning(syncLog) << "Cannot read the sync settings:" << error.what();
        return false;
    }
}

void SyncService::start()
{
    if (_closed)
        return;
    _periodicTimer.reset();
    refreshIdleOrSync();
    _periodicTimer = std::make_unique<QTimer>();
    _periodicTimer->setInterval(_timing.periodicInterval);
    connect(_periodicTimer.get(), &QTimer::timeout, this, [this] {
        if (_configured())
            _syncDetached();
    });
    _periodicTimer->start();
}

void SyncService::refreshIdleOrSync()
{
    // syncNow publishes `disabled` itself when sync is off.
    _syncDetached();
}

void SyncService::schedulePush()
{
    if (_closed || !_configured())
        return;
    if (!_pushTimer) {
        _pushTimer = std::make_unique<QTimer>();
        _pushTimer->setSingleShot(true);
        connect(_pushTimer.get(), &QTimer::timeout, this, [this] { _syncDetached(); });
    }
    _pushTimer->start(_timing.pushDebounce); // restarting cancels the previous wait
}

void SyncService::dispose()
{
    _closed = true;
    _periodicTimer.reset();
    _pushTimer.reset();
    if (_inFlight)
        _inFlight->abort();
}

QCoro::Task<bool> SyncService::syncNow()
{
    const std::shared_ptr<bool> alive = _alive;
    AppSettings settings;
    try {
        settings = _readSettings();
    } catch (const std::exception &error) {
        _emit({SyncPhase::error, _snapshot.lastSyncAt, QString::fromUtf8(error.what())});
        co_return false;
    }
    if (!settings.syncConfigured()) {
        _emit(SyncSnapshot::disabled());
        co_return false;
    }
    if (_running) {
        _pending = true;
        co_return false;
    }
    _running = true;
    _emit({SyncPhase::syncing, _snapshot.lastSyncAt, std::nullopt});

    std::optional<QString> failure;
    try {
        const MergeRemoteResult merged = co_await _exchange(settings, alive);
        if (!*alive)
            co_return false;
        if ((merged.applied >= 1 || !merged.dismissIds.isEmpty()) && _onRemoteMerged)
            _onRemoteMerged(merged);
    } catch (const std::exception &error) {
        failure = withoutSecret(QString::fromUtf8(error.what()), settings.syncKey.trimmed());
    }
    if (!*alive)
        co_return false;

    if (failure) {
        qCWarning(syncLog).noquote() << "Sync failed:" << *failure;
        _emit({SyncPhase::error, _snapshot.lastSyncAt, *failure});
    } else {
        _emit({SyncPhase::synced, QDateTime::fromMSecsSinceEpoch(_clock()), std::nullopt});
    }
    _running = false;
    if (_pending) {
        _pending = false;
        if (!_closed)
            _syncDetached();
    }
    co_return !failure;
}

QCoro::Task<MergeRemoteResult> SyncService::_exchange(AppSettings settings, std::shared_ptr<bool> alive)
{
    const QUrl url(syncRequestUrl(settings.syncServerUrl), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        throw SyncError("Invalid sync server URL");

    // Only rows with a sync id can be matched up on the server.
    QHash<QString, qint64> pushedUpdatedAt;
    QList<QByteArray> changes;
    for (const Reminder &reminder : _database.listDirtyReminders()) {
        if (reminder.syncId.isEmpty())
            continue;
        pushedUpdatedAt.insert(reminder.syncId, reminder.updatedAt);
        changes.append(RemoteReminderDto::fromReminder(reminder).toJsonText());
    }
    const qint64 cursor = _database.getSyncCursor();

    const HttpAnswer answer = co_await _post(url, settings.syncKey.trimmed(), requestBody(cursor, changes), alive);
    if (!*alive)
        throw SyncError("Sync service closed");
    if (answer.status < 200 || answer.status > 299)
        throw SyncError(failureText(answer.status, answer.body, settings.syncKey.trimmed()).toStdString());

    // The verdict on the pushed changes and the new cursor are read and
    // checked before anything is settled or merged: an answer that fails the
    // exchange there leaves the store as it was, rather than committing a
    // merge whose result never reaches `onRemoteMerged`.
    const SyncResponse response = SyncResponse::parse(answer.body);
    const QStringList applied = response.applied();
    const QStringList rejected = response.rejected();
    const qint64 nextCursor = response.cursor().value_or(cursor);

    // A refused change is settled too: it is not pushed again until the
    // reminder changes anew.
    QList<std::pair<QString, qint64>> settled;
    QSet<QString> seen;
    for (const QStringList *ids : {&applied, &rejected}) {
        for (const QString &syncId : *ids) {
            const auto it = pushedUpdatedAt.constFind(syncId);
            if (it == pushedUpdatedAt.cend() || seen.contains(syncId))
                continue;
            seen.insert(syncId);
            settled.append({syncId, it.value()});
        }
    }
    _database.markRemindersSynced(settled);

    // The merge and the cursor after it are stored together. Should the items
    // be unreadable, or the merge or the cursor fail to store, nothing is
    // merged, the settled changes stay settled (the server has them), the old
    // cursor stays and the same items come again next time: no merged row
    // is left without its result reaching `onRemoteMerged`.
    const MergeRemoteResult merged = _database.mergeRemoteRemindersAndSetCursor(response.items(), nextCursor);
    co_return merged;
}

QCoro::Task<SyncService::HttpAnswer> SyncService::_post(const QUrl &url, const QString &key, const QByteArray &body,
                                                        std::shared_ptr<bool> alive)
{
    if (_closed)
        throw SyncError("Sync service closed");
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key.toUtf8());
    // A redirect would carry the key to wherever the server points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(_http->post(request, body));
    _inFlight = reply.get();
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    limit.start(_timing.exchangeLimit);
    co_await reply.get();
    limit.stop();
    if (!*alive)
        throw SyncError("Sync service closed");

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut)
        throw SyncError(QStringLiteral("Sync timed out after %1 s")
                            .arg(double(_timing.exchangeLimit.count()) / 1000.0)
                            .toStdString());
    if (_closed)
        throw SyncError("Sync service closed");
    const bool transferComplete = reply->error() == QNetworkReply::NoError;
    if (!status.isValid() || (!transferComplete && status.toInt() >= 200 && status.toInt() <= 299))
        throw SyncError(reply->errorString().toStdString());
    co_return HttpAnswer{status.toInt(), reply->readAll()};
}

} // namespace korvanta
