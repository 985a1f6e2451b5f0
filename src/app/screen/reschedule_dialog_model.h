#pragma once

#include "models/app_settings.h"
#include "models/clock.h"
#include "models/reminder.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvanta {

/// The reschedule dialog of one card while it is open.
///
/// Two ways to name the new moment: a typed phrase (anything the composer
/// understands) or the date and time pickers. The state:
/// - `picked`: set by the pickers; it starts at the reminder's due time, or
///   an hour from now when that is not in the future;
/// - `typed`: the phrase, empty at first;
/// - `target`: what the phrase parses to when it is not blank and parses,
///   otherwise `picked` — so a phrase that stops parsing falls back to the
///   pickers, and choosing a date or a time empties the phrase;
/// - `valid`: `target` lies after the clock as read at the last rebuild.
/// Every change of `typed` or `picked` rebuilds `target` and `valid`.
///
/// Dates and times are local. Nothing here throws; a date outside the
/// choosable range or a time off the clock is refused and changes nothing.
class RescheduleDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by CardDialogsModel")

    Q_PROPERTY(qint64 reminderId READ reminderId CONSTANT)
    /// The phrase field.
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
    /// {year, month (1–12), day, hour, minute} of `picked`.
    Q_PROPERTY(QVariantMap picked READ pickedParts NOTIFY pickedChanged)
    /// `picked` as the date button writes it, "05.03.2027".
    Q_PROPERTY(QString dateText READ dateText NOTIFY pickedChanged)
    /// `picked` as the time button writes it, "09:05".
    Q_PROPERTY(QString timeText READ timeText NOTIFY pickedChanged)
    /// {year, month, day} of the first and last day the date picker offers:
    /// today, and the day five years (1825 days) from now.
    Q_PROPERTY(QVariantMap earliest READ earliestParts CONSTANT)
    Q_PROPERTY(QVariantMap latest READ latestParts CONSTANT)
    /// `target` in milliseconds since the epoch.
    Q_PROPERTY(qint64 targetMs READ targetMs NOTIFY targetChanged)
    /// "→ " and the target as a card writes its due time; for typed text
    /// that names a series, the new rule and its first occurrence; for a
    /// plain moment on a series, that only this occurrence moves.
    Q_PROPERTY(QString targetText READ targetText NOTIFY targetChanged)
    /// The target line as a reader says it: the moment Save would set and
    /// whether it can be saved — in the past, or a phrase that was not
    /// understood and leaves the picked moment in force.
    Q_PROPERTY(QString targetSpoken READ targetSpoken NOTIFY targetChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY targetChanged)

    // --- texts in the interface language at the moment the dialog opened ---
    Q_PROPERTY(QString title READ title CONSTANT)
    /// The fourteen quick presets, joined by " · ".
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    /// The locale the pickers name months and weekdays in ("fr_FR").
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    /// What a reader calls the dialog's parts, by name: phraseField,
    /// dateButton, timeButton, datePicker, timePicker, previousMonth,
    /// nextMonth, ok, hours, minutes.
    Q_PROPERTY(QVariantMap spoken READ spoken CONSTANT)

public:
    /// The latest choosable moment lies this far after now.
    static constexpr qint64 latestAheadMs = 157'680'000'000;
    /// An overdue reminder's picker starts this far after now.
    static constexpr qint64 overdueStartAheadMs = 3'600'000;

    RescheduleDialogModel(const Reminder &reminder, const AppSettings &settings, Clock clock,
                          QObject *parent = nullptr);

    qint64 reminderId() const { return _id; }
    QString typed() const { return _typed; }
    void setTyped(const QString &typed);
    QDateTime picked() const { return _picked; }
    QVariantMap pickedParts() const;
    QString dateText() const;
    QString timeText() const;
    QDate earliestDate() const { return _earliest; }
    QDate latestDate() const { return _latest; }
    QVariantMap earliestParts() const;
    QVariantMap latestParts() const;
    QDateTime target() const { return _target; }
    qint64 targetMs() const { return _target.toMSecsSinceEpoch(); }
    QString targetText() const { return _targetText; }
    QString targetSpoken() const { return _targetSpoken; }
    QVariantMap spoken() const { return _spoken; }
    bool valid() const { return _valid; }

    QString title() const { return _title; }
    QString hint() const { return _hint; }
    QString cancelLabel() const { return _cancelLabel; }
    QString saveLabel() const { return _saveLabel; }
    QString localeName() const { return _localeName; }

    /// Whether the date picker may offer this day.
    Q_INVOKABLE bool isChoosable(int year, int month, int day) const;
    /// The date picker's choice: `picked` moves to that day at its own hour
    /// and minute, and the phrase is emptied. False, changing nothing, for a
    /// day that is not choosable.
    Q_INVOKABLE bool pickDate(int year, int month, int day);
    /// The time picker's choice: `picked` keeps its day and takes this hour
    /// and minute (seconds 0), and the phrase is emptied. False, changing
    /// nothing, for a time off the 24-hour clock.
    Q_INVOKABLE bool pickTime(int hour, int minute);

    /// The moment to store if the dialog were saved now, in whole
    /// milliseconds: the target while valid. When the clock has passed it
    /// since the last rebuild, nothing: the dialog is rebuilt instead, so
    /// the target line shows what now holds before anything is saved.
    std::optional<qint64> result();
    /// The series the typed phrase names ("every monday at 9"): saving then
    /// replaces the reminder's rule, `result` being its first occurrence.
    /// Unset for a plain moment, which moves only the current occurrence.
    const std::optional<Recurrence> &resultSeries() const { return _series; }

signals:
    void typedChanged();
    void pickedChanged();
    void targetChanged();

private:
    void rebuild();
    void setPicked(const QDateTime &picked);

    qint64 _id;
    bool _recurring = false; ///< the reminder is a series
    AppLang _lang;
    int _morningHour;
    Clock _clock;
    QString _typed;
    QDateTime _picked;
    QDate _earliest;
    QDate _latest;
    QDateTime _target;
    std::optional<Recurrence> _series;
    QString _targetText;
    QString _targetSpoken;
    QVariantMap _spoken;
    bool _valid = false;

    QString _title;
    QString _hint;
    QString _cancelLabel;
    QString _saveLabel;
    QString _localeName;
};

} // namespace korvanta
