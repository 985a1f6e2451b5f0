#pragma once

#include "models/enums.h"

#include <QString>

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
