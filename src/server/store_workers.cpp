#include "server/store_workers.h"

#include "server/sync_store.h"

namespace korvanta::server {

namespace {

thread_local QString openError;

} // namespace

StoreWorkers::StoreWorkers(DatabaseLocation location, int threads) : _location(std::move(location))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        _threads.emplace_back([this] { _serve(); });
}

StoreWorkers::~StoreWorkers()
{
    finish();
}

void StoreWorkers::finish()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread &thread : _threads) {
        if (thread.joinable())
            thread.join();
    }
}

bool StoreWorkers::post(Job job)
{
    {
        const std::lock_guard lock(_mutex);
        if (_stopping)
            return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

QString StoreWorkers::lastOpenError()
{
    return openError;
}

void StoreWorkers::_serve()
{
    // Opened, used and closed on this thread only, as Qt SQL requires.
    std::unique_ptr<SyncStore> store;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty())
                break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (!store) {
            try {
                store = std::make_unique<SyncStore>(_location);
            } catch (const SyncStoreError &error) {
                openError = QString::fromUtf8(error.what());
            }
        }
        job(store.get());
    }
    store.reset();
}

} // namespace korvanta::server
