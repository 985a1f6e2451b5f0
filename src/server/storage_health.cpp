#include "server/storage_health.h"

#include "server/sync_store.h"

#include <QFileInfo>

#include <memory>

#include <sys/statvfs.h>

namespace korvanta::server {

StorageHealth::StorageHealth(DatabaseLocation location, std::chrono::milliseconds period)
    : _location(std::move(location)), _period(period), _thread([this] { _probeLoop(); })
{}

StorageHealth::~StorageHealth()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

StorageHealth::State StorageHealth::state() const
{
    const std::lock_guard lock(_mutex);
    const QString &problem = !_probeProblem.isEmpty() ? _probeProblem : _trafficProblem;
    return {problem.isEmpty(), problem};
}

bool StorageHealth::answering() const
{
    const std::lock_guard lock(_mutex);
    return _probeAnswered;
}

void StorageHealth::reportSuccess()
{
    const std::lock_guard lock(_mutex);
    _trafficProblem.clear();
}

void StorageHealth::reportFailure(const QString &reason)
{
    const std::lock_guard lock(_mutex);
    _trafficProblem = reason;
}

void StorageHealth::_probeLoop()
{
    std::unique_ptr<SyncStore> store;
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        lock.unlock();
        QString problem;
        bool answered = true;
        try {
            if (!store)
                store = std::make_unique<SyncStore>(_location);
            store->schemaVersion();
        } catch (const SyncStoreError &error) {
            store.reset();
            problem = QString::fromUtf8(error.what());
            answered = false;
        }
        if (answered && _location.kind == DatabaseLocation::Kind::sqlite) {
            struct statvfs disk = {};
            const QByteArray folder = QFileInfo(_location.path).absolutePath().toLocal8Bit();
            if (::statvfs(folder.constData(), &disk) == 0
                && qint64(disk.f_bavail) * qint64(disk.f_frsize) < minimumFreeBytes)
                problem = QStringLiteral("the disk holding %1 is full").arg(_location.describe());
        }
        lock.lock();
        _probeProblem = problem;
        _probeAnswered = answered;
        if (problem.isEmpty())
            _trafficProblem.clear();
        _wake.wait_for(lock, _period, [this] { return _stopping; });
    }
    lock.unlock();
    store.reset();
}

} // namespace korvanta::server
