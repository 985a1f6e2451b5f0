#pragma once

#include "server/database_location.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvanta::server {

class SyncStore;

/// The threads that run the exchanges' storage work, each on a database
/// connection of its own, so a slow statement holds up one of them and never
/// the threads that read and answer HTTP.
///
/// A job gets its thread's store, opened on first use; when the store cannot
/// be opened the job gets null (and the next job tries again). Jobs run in
/// the order they were posted.
class StoreWorkers
{
public:
    using Job = std::function<void(SyncStore *store)>;

    StoreWorkers(DatabaseLocation location, int threads);
    /// Finishes (see finish()).
    ~StoreWorkers();
    StoreWorkers(const StoreWorkers &) = delete;
    StoreWorkers &operator=(const StoreWorkers &) = delete;

    /// Queues a job; any thread may post. False once the workers are
    /// stopping: the job was not taken and will never run.
    bool post(Job job);
    /// Takes no more jobs, runs those already posted and ends the threads;
    /// `post` keeps answering false afterwards.
    void finish();

    /// Why the last attempt to open a store failed (for the job that got null).
    static QString lastOpenError();

private:
    void _serve();

    DatabaseLocation _location;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

} // namespace korvanta::server
