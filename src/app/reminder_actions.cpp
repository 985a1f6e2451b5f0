// The controller's actions on reminders, wherever the request comes from: the
// composer, a card, a dialog, a notification button or the settings dialog.
#include "app/app_controller.h"

#include "actions/reminder_action_rules.h"
#include "nlp/format_when.h"
#include "nlp/local_calendar.h"

#include <QDateTime>

#include <exception>

namespace korvanta {

void KorvantaAppState::_dismiss(qint64 id)
{
    _startDetached(_macos->dismissNotification(id));
}

void KorvantaAppState::_changeOne(qint64 id, const std::function<bool()> &change, FollowUp followUp)
{
    const ReminderDatabase::ChangeStamp before = _database->changeStamp();
    if (!change())
        return;
    if (followUp == FollowUp::dismissReloadPush)
        _dismiss(id);
    _reloadAfter(id, before);
    _sync->schedulePush();
}

void KorvantaAppState::createReminder(qint64 dueAt, const QString &text)
{
    _guarded([&] {
        const ReminderDatabase::ChangeStamp before = _database->changeStamp();
        const Reminder created = _database->createReminder(dueAt, text);
        _reloadAfter(created.id, before);
        _sync->schedulePush();
    });
}

void KorvantaAppState::createSeries(qint64 dueAt, const QString &text, const Recurrence &series)
{
    _guarded([&] {
        const ReminderDatabase::ChangeStamp before = _database->changeStamp();
        const Reminder created = _database->createSeries(dueAt, text, series);
        _reloadAfter(created.id, before);
        _sync->schedulePush();
    });
}

void KorvantaAppState::completeReminder(qint64 id)
{
    _guarded([&] {
        const qint64 now = _clock();
        _changeOne(
            id, [&] { return _database->completeOccurrence(id, now).changed; }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::stopRepeating(qint64 id)
{
    _guarded([&] {
        _changeOne(
            id, [&] { return _database->setStatus(id, ReminderStatus::done); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::deleteReminder(qint64 id)
{
    _guarded([&] {
        _changeOne(
            id, [&] { return _database->setStatus(id, ReminderStatus::cancelled); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::moveToNotes(qint64 id)
{
    _guarded([&] {
        _changeOne(
            id, [&] { return _database->setStatus(id, ReminderStatus::note); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::renameReminder(qint64 id, const QString &text)
{
    _guarded([&] {
        _changeOne(
            id, [&] { return _database->renameReminder(id, text); }, FollowUp::reloadPush);
    });
}

void KorvantaAppState::rescheduleExact(qint64 id, qint64 dueAt)
{
    _guarded([&] {
        if (!reminder_action_rules::canRescheduleTo(dueAt, _clock()) || !_database->getReminder(id))
            return;
        _changeOne(
            id, [&] { return _database->snooze(id, dueAt); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::rescheduleSeries(qint64 id, qint64 dueAt, const Recurrence &series)
{
    _guarded([&] {
        if (_clock() >= dueAt || !_database->getReminder(id))
            return;
        _changeOne(
            id, [&] { return _database->setSeries(id, series, dueAt); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::reschedulePreset(qint64 id, const QString &preset)
{
    _guarded([&] {
        const std::optional<QDateTime> target = presetDue(preset, _settings.defaultMorningHour, _settings.eveningHour,
                                                          QDateTime::fromMSecsSinceEpoch(_clock()));
        if (!target)
            return;
        _changeOne(
            id, [&] { return _database->snooze(id, target->toMSecsSinceEpoch()); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::snoozeMinutes(qint64 id, int minutes)
{
    _guarded([&] {
        const qint64 target = reminder_action_rules::snoozeTarget(_clock(), minutes);
        _changeOne(
            id, [&] { return _database->snooze(id, target); }, FollowUp::dismissReloadPush);
    });
}

void KorvantaAppState::restoreReminder(qint64 id)
{
    _guarded([&] {
        const qint64 now = _clock();
        const std::optional<Reminder> reminder = _database->getReminder(id);
        if (!reminder)
            return;
        const qint64 dueAt = reminder_action_rules::restoreTarget(*reminder, now);
        _changeOne(
            id, [&] { return _database->restore(id, dueAt, now); }, FollowUp::reloadPush);
    });
}

void KorvantaAppState::restoreReminderAt(qint64 id, qint64 dueAt)
{
    _guarded([&] {
        const qint64 now = _clock();
        if (!_database->getReminder(id))
            return;
        _changeOne(
            id, [&] { return _database->restore(id, dueAt, now); }, FollowUp::reloadPush);
    });
}

void KorvantaAppState::permanentlyDeleteReminder(qint64 id)
{
    _guarded([&] {
        const ReminderDatabase::ChangeStamp before = _database->changeStamp();
        _database->deletePermanently(id);
        _reloadAfter(id, before);
    });
}

void KorvantaAppState::clearTrash()
{
    _guarded([&] {
        _database->clearTrash();
        _reloadFromDb();
    });
}

QCoro::Task<bool> KorvantaAppState::syncDraftAndSave(AppSettings settings)
{
    _applySettings(settings);
    _syncMenuBar();
    _syncNativeNotifications();
    co_return co_await _sync->syncNow();
}

void KorvantaAppState::_handleRemoteMerged(const MergeRemoteResult &result)
{
    for (qint64 id : result.dismissIds)
        _dismiss(id);
    _reloadFromDb();
}

} // namespace korvanta
