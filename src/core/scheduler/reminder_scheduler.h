#pragma once

#include "models/clock.h"
#include "models/reminder.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace korvanta {

class ReminderDatabase;

/// Turns stored reminders into notifications at the right time: every tick
/// moves due reminders to sent and hands each to `deliver`; while persistent
/// nags are on it raises unacknowledged sent reminders again, 45 min and
/// 5 h 45 min after their due instant and then once a day. A recurring
/// reminder whose next occurrence comes while it is still unacknowledged (or
/// that missed occurrences while the machine was off) moves to its latest
/// occurrence and is delivered once more as a first delivery, replacing the
/// old notification: nags never stack across occurrences.
///
/// Every status change is committed before any delivery, so a reminder is
/// delivered at most once per due instant however slow the delivery is. A
/// delivery the desktop did not confirm (the process died before it, or the
/// notification server did not answer) stays pending in the store and is
/// tried again at every tick, the first after a restart included, until it
/// is shown or the reminder is no longer sent. The deliveries of one tick
/// run side by side, so a slow server costs one time-out, not one each.
class ReminderScheduler : public QObject
{
    Q_OBJECT

public:
    /// Shows one reminder; `isNag` tells a repeat from the first delivery.
    /// True when the desktop has shown it; false (or an exception) leaves the
    /// delivery pending for the next tick.
    using Deliver = std::function<QCoro::Task<bool>(Reminder reminder, bool isNag)>;
    using NagsEnabled = std::function<bool()>;
    using OnChanged = std::function<void()>;

    static constexpr std::chrono::milliseconds defaultTickPeriod{15'000};
    static constexpr qint64 firstNagAfterDueMs = 2'700'000;   ///< 45 min
    static constexpr qint64 secondNagAfterDueMs = 20'700'000; ///< 5 h 45 min
    static constexpr qint64 laterNagIntervalMs = 86'400'000;  ///< 24 h
    static constexpr qint64 dormantArmingDelayMs = 86'400'000;

    ReminderScheduler(ReminderDatabase &database, Deliver deliver, NagsEnabled nagsEnabled, OnChanged onChanged,
                      Clock clock = systemClock(), std::chrono::milliseconds tickPeriod = defaultTickPeriod);
    ~ReminderScheduler() override;

    /// Runs one tick now, then one every period with the then current time.
    /// A second call restarts the period.
    void start();
    /// One pass over due reminders and nags. Returns at once while another
    /// tick is in progress (a skipped tick is not made up). Store errors
    /// abort the tick and propagate; delivery errors are swallowed.
    QCoro::Task<void> tick(qint64 now);
    /// Stops the timer. A tick in progress still runs to its end.
    void dispose();

    bool isRunning() const { return _running; }

private:
    bool _nagsOn() const { return _nagsEnabled && _nagsEnabled(); }
    /// A tick started by the timer: nobody awaits it, so its error is logged.
    QCoro::Task<void> _tickDetached(qint64 now);
    /// One delivery: shown → confirmed; a first delivery that did not fail
    /// gets its first nag planned when `planNag`.
    QCoro::Task<void> _deliverOne(Reminder reminder, bool isNag, bool planNag);

    ReminderDatabase &_database;
    Deliver _deliver;
    NagsEnabled _nagsEnabled;
    OnChanged _onChanged;
    Clock _clock;
    std::chrono::milliseconds _tickPeriod;
    std::unique_ptr<QTimer> _timer;
    bool _running = false;
    bool _armed = false;
};

} // namespace korvanta
