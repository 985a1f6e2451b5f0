#pragma once

#include "models/enums.h"
#include "recurrence/recurrence.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace korvanta {

/// Steps of installing an update, in the order they happen.
enum class UpdateStage { downloading, verifying, preparing, restarting };

/// The language for a first start, from the system locale's code: "fr…" is
/// French; "ru…", "uk…", "be…", "kk…" Russian; anything else (and the empty
/// code) English.
AppLang pickAppLang(QStringView localeCode);

/// The catalogue of messages that take arguments, in one language.
/// Numbers are written as plain decimal integers.
class AppStrings
{
public:
    static AppStrings of(AppLang lang) { return AppStrings(lang); }

    AppLang lang() const { return _lang; }

    /// The three-way choice every text of the interface is made with.
    QString pick(const QString &ru, const QString &en, const QString &fr) const
    {
        return pickByLang(_lang, ru, en, fr);
    }

    QString menuMoreReminders(qint64 n) const;
    QString createInMinutes(qint64 n) const;
    QString noTimeHint(qint64 n) const;
    QString syncStatusError(const QString &message) const;
    QString syncStatusOk(const QString &time) const;
    QString statusNext(const QString &when) const;
    QString statusLater(qint64 n) const;
    QString statusToday(qint64 n) const;
    QString statusOverdue(qint64 n) const;
    QString statusNotes(qint64 n) const;
    QString repeatCount(qint64 n) const;
    QString toastRescheduled(const QString &when) const;

    // --- recurring reminders --------------------------------------------------
    /// A series in words with its time of day where its occurrences are
    /// whole days, and its end: "Every Monday, 09:00", "Every 2 hours",
    /// "Every day, 08:00, 5 times left". With `current` (the occurrence the
    /// reminder stands for), a COUNT end says how many are left from it on;
    /// `zone` is the one the instant is read in (invalid: the local zone).
    QString recurrenceText(const Recurrence &series, std::optional<qint64> current = std::nullopt,
                           const QTimeZone &zone = {}) const;
    /// The short form for a card, whose due line already names the time:
    /// "Every Monday", "Weekdays, until 1 June 2027".
    QString recurrenceShortText(const Recurrence &series, std::optional<qint64> current = std::nullopt,
                                const QTimeZone &zone = {}) const;
    /// The composer's preview of a series: "Every Monday, 09:00 — first:
    /// Mon, 15 March" (the first occurrence's time too for hourly rules).
    /// Dates are in local time, as every due text's.
    QString recurrencePreview(const Recurrence &series, qint64 firstAt, const QDateTime &now) const;
    /// The confirmation of Done on a series: "Next: Mon, 22 March, 09:00".
    QString toastNextOccurrence(qint64 nextAt, const QDateTime &now) const;
    /// The reschedule dialog's preview when the typed text names a series:
    /// "New repeat: Every Friday, 09:00 — first: Fri, 18 December".
    QString rescheduleNewRule(const QString &preview) const;
    /// Its preview when a plain moment moves one occurrence of a series:
    /// "today at 10:00 (this time only)".
    QString rescheduleThisTimeOnly(const QString &when) const;
    /// The action that ends a series where it stands.
    QString stopRepeating() const;
    /// Its confirmation.
    QString toastStoppedRepeating() const;
    QString updateAvailableVersion(const QString &version) const;
    QString updateVersionChange(const QString &from, const QString &to) const;

    /// The title shown for a reminder: its text unless blank, else "Message"
    /// (optionally "Message from <origin>").
    QString reminderTitle(const QString &text, const std::optional<QString> &origin, bool withOrigin = false) const;
    /// The install progress label; with a progress fraction, " 50%" follows.
    QString updateStageLabel(UpdateStage stage, std::optional<double> progress = std::nullopt) const;
    /// The user-facing text for an update failure code (exact match).
    QString updateInstallError(const QString &code) const;

private:
    explicit AppStrings(AppLang lang) : _lang(lang) {}

    AppLang _lang;
};

} // namespace korvanta
