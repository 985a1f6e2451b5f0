#pragma once

#include "app/screen/rename_dialog_model.h"
#include "app/screen/reschedule_dialog_model.h"
#include "models/clock.h"
#include "models/reminder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvanta {

class HomeScreenModel;
class KorvantaAppState;
class ReminderSectionsModel;
class UiFeedback;

/// The two dialogs a card opens — rename and reschedule — at most one at a
/// time: which is open, its view model, and what happens to its result.
///
/// A card's "Rename" and "Custom time" reach openRename / openReschedule
/// (through the sections model's requests). Saving hands the result to the
/// controller and, when the store took it, plays the tap sound and shows
/// the toast; cancelling, or a result that changes nothing, does neither.
///
/// A reminder can vanish while its dialog is open (a sync removed or
/// trashed it): saving then stores nothing — the controller ignores it —
/// and, since nothing changed, nothing is acknowledged; a log line says why.
class CardDialogsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application module")

    /// "rename", "reschedule", or "" while none is open.
    Q_PROPERTY(QString kind READ kind NOTIFY kindChanged)
    /// A dialog is open: the home screen's keys are off meanwhile.
    Q_PROPERTY(bool open READ open NOTIFY kindChanged)
    /// The model of the last rename dialog opened; it outlives its closing
    /// so that a dialog on its way out still reads its texts.
    Q_PROPERTY(korvanta::RenameDialogModel *rename READ rename NOTIFY renameChanged)
    /// The same for the reschedule dialog.
    Q_PROPERTY(korvanta::RescheduleDialogModel *reschedule READ reschedule NOTIFY rescheduleChanged)

public:
    /// `sections` may be null; when given, its card requests open the dialogs.
    CardDialogsModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback,
                     ReminderSectionsModel *sections, Clock clock, QObject *parent = nullptr);
    ~CardDialogsModel() override;

    QString kind() const;
    bool open() const { return _kind != Kind::none; }
    RenameDialogModel *rename() const { return _rename; }
    RescheduleDialogModel *reschedule() const { return _reschedule; }

    /// Opens the rename dialog for reminder `id`, closing any other dialog
    /// without a result. An id the lists do not hold: nothing opens.
    Q_INVOKABLE void openRename(qint64 id);
    /// Opens the reschedule dialog for reminder `id`, likewise.
    Q_INVOKABLE void openReschedule(qint64 id);
    /// Save, or Enter in the dialog's field. The reschedule dialog stays
    /// open (false) while its target is not valid; otherwise the dialog
    /// closes and its result, if any, is applied (true).
    Q_INVOKABLE bool save();
    /// Cancel, Escape or a tap outside: closes without a result.
    Q_INVOKABLE void cancel();
    /// The dialog has finished closing (after its result was applied): the
    /// keyboard goes back to the card that opened it, or to its neighbour
    /// when that card has left the list.
    Q_INVOKABLE void returnFocus();

signals:
    void kindChanged();
    void renameChanged();
    void rescheduleChanged();
    /// A saved dialog was acknowledged: the toast's icon (a Material Icons
    /// code point), text and palette colour name. The toast is already shown.
    void acknowledged(const QString &icon, const QString &text, const QString &tone);

private:
    enum class Kind { none, rename, reschedule };

    /// The reminder as the screen's lists hold it.
    std::optional<Reminder> findReminder(qint64 id) const;
    /// The reminder as the store holds it now.
    std::optional<Reminder> storedReminder(qint64 id) const;
    void setKind(Kind kind);
    void applyRename(qint64 id, const QString &text);
    void applyReschedule(qint64 id, qint64 dueAt, const std::optional<Recurrence> &series);
    void acknowledge(const QString &icon, const QString &text);

    QPointer<KorvantaAppState> _app;
    QPointer<HomeScreenModel> _screen;
    QPointer<UiFeedback> _feedback;
    QPointer<ReminderSectionsModel> _sections;
    Clock _clock;
    /// The card whose dialog was opened last; 0 once the keyboard is back.
    qint64 _openerId = 0;
    Kind _kind = Kind::none;
    QPointer<RenameDialogModel> _rename;
    QPointer<RescheduleDialogModel> _reschedule;
};

} // namespace korvanta
