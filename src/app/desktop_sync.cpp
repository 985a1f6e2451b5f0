// Keeps the desktop in step with the reminders: the tray menu and its texts,
// the notification buttons' language, deliveries as notifications, and the
// user's clicks on them.
#include "app/app_controller.h"

#include "i18n/app_strings.h"
#include "nlp/format_when.h"

#include <QDateTime>
#include <QPointer>

namespace korvanta {

namespace {

constexpr int trayReminderLimit = 7;

QString trayDetail(qint64 dueAt, AppLang lang, const QDateTime &now)
{
    const FormattedWhen when = formatWhen(QDateTime::fromMSecsSinceEpoch(dueAt), lang, now);
    QString day;
    if (when.dayKey == QLatin1String("today"))
        day = pickByLang(lang, QStringLiteral("сегодня"), QStringLiteral("today"), QStringLiteral("aujourd’hui"));
    else if (when.dayKey == QLatin1String("tomorrow"))
        day = pickByLang(lang, QStringLiteral("завтра"), QStringLiteral("tomorrow"), QStringLiteral("demain"));
    else
        day = when.dateLabel;
    const QString at = pickByLang(lang, QStringLiteral("в"), QStringLiteral("at"), QStringLiteral("à"));
    return day + u' ' + at + u' ' + when.timeLabel;
}

} // namespace

void KorvantaAppState::_syncMenuBar(const std::optional<QList<Reminder>> &activeOverride)
{
    if (!_macos)
        return;
    const QList<Reminder> &list = activeOverride ? *activeOverride : _active.reminders();
    const qint64 nowMs = _clock();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const AppStrings strings = AppStrings::of(_settings.lang);

    QList<DesktopMenuBarItem> items;
    for (const Reminder &reminder : list.first(std::min<qsizetype>(list.size(), trayReminderLimit))) {
        items.append({
            .id = reminder.id,
            .title = strings.reminderTitle(reminder.text, reminder.origin, true),
            .detail = trayDetail(reminder.dueAt, _settings.lang, now),
            .isOverdue = nowMs >= reminder.dueAt,
            .isRecurring = reminder.recurrence.has_value(),
        });
    }
    const qint64 notListed = list.size() - items.size();
    const QMap<QString, QString> labels{
        {QStringLiteral("appTitle"), title()},
        {QStringLiteral("overdue"),
         strings.pick(QStringLiteral("просрочено"), QStringLiteral("overdue"), QStringLiteral("en retard"))},
        {QStringLiteral("quickAdd"), strings.pick(QStringLiteral("Быстрое напоминание…"),
                                                  QStringLiteral("Quick reminder…"), QStringLiteral("Rappel rapide…"))},
        {QStringLiteral("more"), notListed > 0 ? strings.menuMoreReminders(notListed) : QString()},
        {QStringLiteral("settings"),
         strings.pick(QStringLiteral("Настройки…"), QStringLiteral("Settings…"), QStringLiteral("Paramètres…"))},
        {QStringLiteral("checkUpdates"),
         strings.pick(QStringLiteral("Проверить обновления…"), QStringLiteral("Check for Updates…"),
                      QStringLiteral("Vérifier les mises à jour…"))},
        {QStringLiteral("quitApp"), strings.pick(QStringLiteral("Выйти из Корванты"), QStringLiteral("Quit Korvanta"),
                                                 QStringLiteral("Quitter Korvanette"))},
    };
    _macos->updateMenuBar(static_cast<int>(list.size()), items, labels);
}

void KorvantaAppState::_syncNativeNotifications()
{
    if (!_macos)
        return;
    const AppStrings strings = AppStrings::of(_settings.lang);
    _macos->updateActionLabels(
        strings.pick(QStringLiteral("Готово"), QStringLiteral("Done"), QStringLiteral("Terminé")),
        QStringLiteral("+10 ") + strings.pick(QStringLiteral("мин"), QStringLiteral("min"), QStringLiteral("min")),
        strings.pick(QStringLiteral("+1 час"), QStringLiteral("+1 hour"), QStringLiteral("+1 heure")),
        strings.pick(QStringLiteral("Открыть"), QStringLiteral("Open"), QStringLiteral("Ouvrir")));
}

QCoro::Task<bool> KorvantaAppState::_deliverReminderNotification(Reminder reminder, bool isNag, bool quiet)
{
    const AppStrings strings = AppStrings::of(_settings.lang);
    const QString title = strings.reminderTitle(reminder.text, reminder.origin, false);
    std::optional<QString> subtitle;
    if (reminder.origin && !reminder.origin->isEmpty()) {
        subtitle = QStringLiteral("📨 ")
                   + strings.pick(QStringLiteral("от"), QStringLiteral("from"), QStringLiteral("de")) + u' '
                   + *reminder.origin;
    }
    const QString body =
        isNag ? strings.pick(QStringLiteral("🔁 Повторное напоминание"), QStringLiteral("🔁 Reminder follow-up"),
                             QStringLiteral("🔁 Rappel de suivi"))
              : strings.pick(QStringLiteral("🔔 Напоминание"), QStringLiteral("🔔 Reminder"), QStringLiteral("🔔 Rappel"));
    co_return co_await _macos->showNotification(reminder.id, title, body, subtitle, _settings.soundEnabled && !quiet);
}

QCoro::Task<void> KorvantaAppState::_takeOverLeftoverNotifications()
{
    const auto stillSent = [this](qint64 id) {
        const std::optional<Reminder> reminder = _database->getReminder(id);
        return reminder && reminder->status == ReminderStatus::sent;
    };
    QPointer<KorvantaAppState> self(this);
    const QList<qint64> kept = co_await _macos->settleLeftoverNotifications(stillSent);
    for (const qint64 id : kept) {
        if (!self)
            co_return;
        const std::optional<Reminder> reminder = _database->getReminder(id);
        if (reminder && reminder->status == ReminderStatus::sent)
            co_await _deliverReminderNotification(*reminder, reminder->nagCount > 0, true);
    }
}

void KorvantaAppState::_handleNativeReminderAction(qint64 id, const QString &actionId)
{
    if (actionId == QLatin1String("ACTION_DONE"))
        completeReminder(id);
    else if (actionId == QLatin1String("ACTION_SNOOZE_10M"))
        snoozeMinutes(id, 10);
    else if (actionId == QLatin1String("ACTION_SNOOZE_1H"))
        snoozeMinutes(id, 60);
    else if (actionId == QLatin1String("ACTION_EVENING"))
        reschedulePreset(id, QStringLiteral("evening"));
    else if (actionId == QLatin1String("ACTION_TOMORROW"))
        reschedulePreset(id, QStringLiteral("tom9"));
    else if (actionId == QLatin1String("ACTION_DELETE"))
        deleteReminder(id);
}

void KorvantaAppState::_handleOpenReminder(qint64 id)
{
    _openReminder = std::pair{id, ++_openSeq};
    emit revealRequested(id, _openSeq);
}

} // namespace korvanta
