#include "scheduler/reminder_scheduler.h"

#include "store/reminder_database.h"

#include <QLoggingCategory>
#include <QPointer>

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
    try {
        if (!_armed) {
            _armed = true;
            _database.armDormantNags(now + dormantArmingDelayMs);
        }
        const QList<Reminder> due = _database.takeDue(now);
        for (const Reminder &reminder : due) {
            try {
                co_await _deliver(reminder, false);
                if (!self)
                    co_return;
                if (_nagsOn())
                    _database.planFirstNag(reminder.id, reminder.dueAt + firstNagAfterDueMs, _clock());
            } catch (const std::exception &error) {
                if (!self)
                    co_return;
                qCWarning(schedulerLog) << "Delivery of reminder" << reminder.id << "failed:" << error.what();
            }
            delivered = true;
        }
        if (_nagsOn()) {
            const QList<Reminder> nags = _database.takeNags(now + laterNagIntervalMs, now);
            for (const Reminder &reminder : nags) {
                try {
                    co_await _deliver(reminder, true);
                } catch (const std::exception &error) {
                    if (self)
                        qCWarning(schedulerLog) << "Nag of reminder" << reminder.id << "failed:" << error.what();
                }
                if (!self)
                    co_return;
                delivered = true;
            }
        }
    } catch (...) {
        if (self)
            _running = false;
        throw;
    }
    _running = false;
    if (delivered && _onChanged)
        _onChanged();
}

} // namespace korvanta
