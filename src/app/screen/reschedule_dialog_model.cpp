#include "app/screen/reschedule_dialog_model.h"

#include "app/screen/composer_model.h"

#include "i18n/app_strings.h"
#include "nlp/format_when.h"
#include "nlp/local_calendar.h"
#include "nlp/parse_reminder.h"

#include <exception>

namespace korvanta {

namespace {

QVariantMap dateParts(QDate date)
{
    return {
        {QStringLiteral("year"), date.year()},
        {QStringLiteral("month"), date.month()},
        {QStringLiteral("day"), date.day()},
    };
}

} // namespace

RescheduleDialogModel::RescheduleDialogModel(const Reminder &reminder, const AppSettings &settings, Clock clock,
                                             QObject *parent)
    : QObject(parent), _id(reminder.id), _recurring(reminder.recurrence.has_value()), _lang(settings.lang),
      _morningHour(settings.defaultMorningHour), _clock(std::move(clock))
{
    const qint64 now = _clock();
    const qint64 start = reminder.dueAt > now ? reminder.dueAt : now + overdueStartAheadMs;
    _picked = calendar::inLocalZone(QDateTime::fromMSecsSinceEpoch(start));
    _earliest = calendar::inLocalZone(QDateTime::fromMSecsSinceEpoch(now)).date();
    _latest = calendar::inLocalZone(QDateTime::fromMSecsSinceEpoch(now + latestAheadMs)).date();

    const AppStrings s = AppStrings::of(_lang);
    _title = QStringLiteral("🕰 ")
             + s.pick(QStringLiteral("Перенести напоминание"), QStringLiteral("Reschedule reminder"),
                      QStringLiteral("Reprogrammer le rappel"));
    _hint = ComposerModel::quickPresets(_lang).join(QStringLiteral(" · "));
    _cancelLabel = s.pick(QStringLiteral("Отмена"), QStringLiteral("Cancel"), QStringLiteral("Annuler"));
    _saveLabel = s.pick(QStringLiteral("Сохранить"), QStringLiteral("Save"), QStringLiteral("Enregistrer"));
    _localeName = dateLocale(_lang).name();
    const auto pick = [&](const char *ru, const char *en, const char *fr) {
        return s.pick(QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(fr));
    };
    _spoken = {
        {QStringLiteral("phraseField"), pick("Новое время", "New time", "Nouvelle heure")},
        {QStringLiteral("dateButton"), pick("Дата", "Date", "Date")},
        {QStringLiteral("timeButton"), pick("Время", "Time", "Heure")},
        {QStringLiteral("datePicker"), pick("Выбор даты", "Choose a date", "Choisir une date")},
        {QStringLiteral("timePicker"), pick("Выбор времени", "Choose a time", "Choisir une heure")},
        {QStringLiteral("previousMonth"), pick("Предыдущий месяц", "Previous month", "Mois précédent")},
        {QStringLiteral("nextMonth"), pick("Следующий месяц", "Next month", "Mois suivant")},
        {QStringLiteral("ok"), pick("ОК", "OK", "OK")},
        {QStringLiteral("hours"), pick("Часы", "Hours", "Heures")},
        {QStringLiteral("minutes"), pick("Минуты", "Minutes", "Minutes")},
    };
    rebuild();
}

void RescheduleDialogModel::setTyped(const QString &typed)
{
    if (typed == _typed)
        return;
    _typed = typed;
    emit typedChanged();
    rebuild();
}

QVariantMap RescheduleDialogModel::pickedParts() const
{
    QVariantMap parts = dateParts(_picked.date());
    parts.insert(QStringLiteral("hour"), _picked.time().hour());
    parts.insert(QStringLiteral("minute"), _picked.time().minute());
    return parts;
}

QString RescheduleDialogModel::dateText() const
{
    return _picked.date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString RescheduleDialogModel::timeText() const
{
    return _picked.time().toString(QStringLiteral("HH:mm"));
}

QVariantMap RescheduleDialogModel::earliestParts() const
{
    return dateParts(_earliest);
}

QVariantMap RescheduleDialogModel::latestParts() const
{
    return dateParts(_latest);
}

bool RescheduleDialogModel::isChoosable(int year, int month, int day) const
{
    const QDate date(year, month, day);
    return date.isValid() && date >= _earliest && date <= _latest;
}

bool RescheduleDialogModel::pickDate(int year, int month, int day)
{
    if (!isChoosable(year, month, day))
        return false;
    // A time the clocks skip on that day moves forward by the gap, as the
    // parser does with the same reading.
    const std::optional<QDateTime> next = calendar::onDate(QDate(year, month, day), _picked.time().hour(),
                                                           _picked.time().minute(), calendar::zoneOf(_picked));
    if (!next)
        return false;
    setPicked(*next);
    return true;
}

bool RescheduleDialogModel::pickTime(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    const std::optional<QDateTime> next = calendar::onDate(_picked.date(), hour, minute, calendar::zoneOf(_picked));
    if (!next)
        return false;
    setPicked(*next);
    return true;
}

void RescheduleDialogModel::setPicked(const QDateTime &picked)
{
    // Emptying the phrase first keeps it from briefly overriding the choice.
    const bool typedCleared = !_typed.isEmpty();
    _typed.clear();
    const bool pickedMoved = picked != _picked || picked.timeZone() != _picked.timeZone();
    _picked = picked;
    if (typedCleared)
        emit typedChanged();
    if (pickedMoved)
        emit pickedChanged();
    rebuild();
}

std::optional<qint64> RescheduleDialogModel::result()
{
    if (!_valid)
        return std::nullopt;
    // The dialog may have stood open for a while: a moment the clock has
    // passed would be refused by the store. Rebuilding shows the user why
    // (or, for a relative phrase, the moment it means now) before anything
    // is saved.
    if (targetMs() <= _clock()) {
        rebuild();
        return std::nullopt;
    }
    return targetMs();
}

void RescheduleDialogModel::rebuild()
{
    const qint64 now = _clock();
    const QDateTime nowLocal = QDateTime::fromMSecsSinceEpoch(now);
    QDateTime target = _picked;
    _series.reset();
    const QString phrase = _typed.trimmed();
    bool understood = true;
    if (!phrase.isEmpty()) {
        understood = false;
        try {
            if (const std::optional<ParsedReminder> parsed = parseReminder(phrase, _morningHour, _lang, nowLocal)) {
                target = parsed->due;
                _series = parsed->recurrence;
                understood = true;
            }
        } catch (const std::exception &) {
            // A phrase the parser chokes on is one that does not parse.
        }
    }
    const bool valid = target.toMSecsSinceEpoch() > now;
    const QString when = formatDue(target.toMSecsSinceEpoch(), _lang, nowLocal);
    const AppStrings s = AppStrings::of(_lang);
    const QString shown = _series
                              ? s.rescheduleNewRule(s.recurrencePreview(*_series, target.toMSecsSinceEpoch(), nowLocal))
                          : _recurring ? s.rescheduleThisTimeOnly(when)
                                       : when;
    const QString text = QStringLiteral("→ ") + shown;
    QString spoken = valid ? s.pick(QStringLiteral("Будет: %1"), QStringLiteral("Will be set to %1"),
                                    QStringLiteral("Sera réglé sur %1"))
                                 .arg(shown)
                           : s.pick(QStringLiteral("%1 — уже прошло, выберите время позже"),
                                    QStringLiteral("%1 is in the past: choose a later time"),
                                    QStringLiteral("%1 est déjà passé : choisissez une heure plus tardive"))
                                 .arg(when);
    if (!understood)
        spoken.prepend(s.pick(QStringLiteral("Фраза не распознана, остаётся выбранное время. "),
                              QStringLiteral("Phrase not understood, the picked time stays. "),
                              QStringLiteral("Phrase non comprise, l’heure choisie reste. ")));
    if (target == _target && target.timeZone() == _target.timeZone() && valid == _valid && text == _targetText
        && spoken == _targetSpoken)
        return;
    _target = target;
    _valid = valid;
    _targetText = text;
    _targetSpoken = spoken;
    emit targetChanged();
}

} // namespace korvanta
