#include "scheduler/reminder_scheduler.h"

#include "store/reminder_database.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <vector>

namespace korvanta {

namespace {
Q_LOGGING_CATEGORY(schedulerLog, "korvanta.scheduler")
} // namespace

ReminderScheduler::ReminderScheduler(ReminderDatabase &database, Deliver deliver, NagsEnabled nagsEnabled,
                                     OnChanged onChanged, Clock clock, std::chrono::milliseconds tickPeriod)
    : _database(database), _deliver(std::move(deliver)), _nagsEnabled(std::move(nagsEnabled)),
      _onChanged(std::move(onChanged)), _clock(clock ? std::move(clock) : systemClock()), _tickPeriod(tickPeriod)
{}

ReminderScheduler::~ReminderScheduler() = default;

void ReminderScheduler::start()
{
    dispose();
    _tickDetached(_clock());
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(_tickPeriod);
    connect(_timer.get(), &QTimer::timeout, this, [this] { _tickDetached(_clock()); });
    _timer->start();
}

void ReminderScheduler::dispose()
{
    if (_timer) {
        _timer->stop();
        _timer.reset();
    }
}

QCoro::Task<void> ReminderScheduler::_tickDetached(qint64 now)
{
    QPointer<ReminderScheduler> self(this);
    try {
        co_await tick(now);
    } catch (const std::exception &error) {
        // The next firing tries again; the store's message holds no secret.
        if (self)
            qCWarning(schedulerLog) << "Reminder tick failed:" << error.what();
    }
}

QCoro::Task<void> ReminderScheduler::tick(qint64 now)
{
    if (_running)
        co_return;
    _running = true;
    // Deliveries are awaited and other events run meanwhile; the scheduler
    // may be destroyed before a delivery completes.
    QPointer<ReminderScheduler> self(this);
    bool delivered = false;
    std::vector<QCoro::Task<void>> deliveries;
    try {
        if (!_armed) {
            _armed = true;
            _database.armDormantNags(now + dormantArmingDelayMs);
        }
        // Read before this tick adds its own: what an earlier run or tick
        // took but never saw shown.
        const QList<ReminderDatabase::PendingDelivery> pending = _database.pendingDeliveries();
        // A series whose next occurrence came while it waited (unacknowledged,
        // or the machine was off) is due again once, at its latest occurrence.
        _database.advanceOverdueSeries(now);
        const QList<Reminder> due = _database.takeDue(now);
        const bool nagsOn = _nagsOn();
        const QList<Reminder> nags = nagsOn ? _database.takeNags(now + laterNagIntervalMs, now) : QList<Reminder>();
        QSet<qint64> taken;
        for (const Reminder &reminder : due)
            taken.insert(reminder.id);
        for (const Reminder &reminder : nags)
            taken.insert(reminder.id);
        delivered = !taken.isEmpty();

        // Every delivery starts before any is awaited: each runs to its own
        // first wait, so they proceed side by side.
        for (const Reminder &reminder : due)
            deliveries.push_back(_deliverOne(reminder, false, nagsOn));
        for (const Reminder &reminder : nags)
            deliveries.push_back(_deliverOne(reminder, true, false));
        for (const ReminderDatabase::PendingDelivery &left : pending) {
            if (!taken.contains(left.reminder.id))
                deliveries.push_back(_deliverOne(left.reminder, left.isNag, false));
        }
    } catch (...) {
        if (self)
            _running = false;
        throw;
    }
    for (QCoro::Task<void> &delivery : deliveries)
        co_await delivery;
    if (!self)
        co_return;
    _running = false;
    if (delivered && _onChanged)
        _onChanged();
}

QCoro::Task<void> ReminderScheduler::_deliverOne(Reminder reminder, bool isNag, bool planNag)
{
    QPointer<ReminderScheduler> self(this);
    try {
        const bool shown = co_await _deliver(reminder, isNag);
        if (!self)
            co_return;
        if (planNag && _nagsOn())
            _database.planFirstNag(reminder.id, reminder.dueAt + firstNagAfterDueMs, _clock());
        if (shown)
            _database.confirmDelivery(reminder.id);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(schedulerLog) << (isNag ? "Nag of reminder" : "Delivery of reminder") << reminder.id
                                    << "failed:" << error.what();
    }
}

} // namespace korvanta
