#include "app/screen/card_dialogs_model.h"

#include "actions/reminder_action_rules.h"
#include "app/app_controller.h"
#include "app/screen/home_screen_model.h"
#include "app/screen/reminder_sections_model.h"
#include "app/screen/rename_dialog_model.h"
#include "app/screen/reschedule_dialog_model.h"
#include "desktop/ui_feedback.h"
#include "i18n/app_strings.h"
#include "nlp/format_when.h"

#include <QLoggingCategory>

#include <exception>
#include <utility>

namespace korvanta {

namespace {

Q_LOGGING_CATEGORY(lcDialogs, "korvanta.app.dialogs")

// Material Icons code points, as the card actions use them.
const QString renameIcon = QStringLiteral(u"\ue9a2");
const QString calendarTickIcon = QStringLiteral(u"\ue614");

} // namespace

CardDialogsModel::CardDialogsModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback,
                                   ReminderSectionsModel *sections, Clock clock, QObject *parent)
    : QObject(parent), _app(app), _screen(screen), _feedback(feedback), _sections(sections), _clock(std::move(clock))
{
    if (sections) {
        connect(sections, &ReminderSectionsModel::renameRequested, this, &CardDialogsModel::openRename);
        connect(sections, &ReminderSectionsModel::rescheduleRequested, this, &CardDialogsModel::openReschedule);
    }
}

CardDialogsModel::~CardDialogsModel() = default;

QString CardDialogsModel::kind() const
{
    switch (_kind) {
    case Kind::rename: return QStringLiteral("rename");
    case Kind::reschedule: return QStringLiteral("reschedule");
    case Kind::none: break;
    }
    return QString();
}

std::optional<Reminder> CardDialogsModel::findReminder(qint64 id) const
{
    if (!_app)
        return std::nullopt;
    for (ReminderListModel *list : {_app->activeModel(), _app->notesModel()}) {
        for (const Reminder &r : list->reminders())
            if (r.id == id)
                return r;
    }
    return std::nullopt;
}

std::optional<Reminder> CardDialogsModel::storedReminder(qint64 id) const
{
    if (!_app)
        return std::nullopt;
    try {
        return _app->database().getReminder(id);
    } catch (const std::exception &failure) {
        qCWarning(lcDialogs) << "Reminder" << id << "could not be read back:" << failure.what();
        return std::nullopt;
    }
}

void CardDialogsModel::openRename(qint64 id)
{
    const std::optional<Reminder> reminder = findReminder(id);
    if (!reminder) {
        qCInfo(lcDialogs) << "No rename dialog: reminder" << id << "is not in the active or notes list";
        return;
    }
    // The previous model is still bound by the dialog on its way out.
    if (_rename)
        _rename->deleteLater();
    _rename = new RenameDialogModel(*reminder, _app->settings().lang, this);
    _openerId = id;
    emit renameChanged();
    setKind(Kind::rename);
}

void CardDialogsModel::openReschedule(qint64 id)
{
    const std::optional<Reminder> reminder = findReminder(id);
    if (!reminder) {
        qCInfo(lcDialogs) << "No reschedule dialog: reminder" << id << "is not in the active or notes list";
        return;
    }
    if (_reschedule)
        _reschedule->deleteLater();
    _reschedule = new RescheduleDialogModel(*reminder, _app->settings(), _clock, this);
    _openerId = id;
    emit rescheduleChanged();
    setKind(Kind::reschedule);
}

bool CardDialogsModel::save()
{
    switch (_kind) {
    case Kind::none: return false;
    case Kind::rename: {
        const std::optional<QString> text = _rename ? _rename->result() : std::nullopt;
        const qint64 id = _rename ? _rename->reminderId() : 0;
        setKind(Kind::none);
        if (text)
            applyRename(id, *text);
        return true;
    }
    case Kind::reschedule: {
        const std::optional<qint64> due = _reschedule ? _reschedule->result() : std::nullopt;
        if (!due)
            return false;
        const qint64 id = _reschedule->reminderId();
        const std::optional<Recurrence> series = _reschedule->resultSeries();
        setKind(Kind::none);
        applyReschedule(id, *due, series);
        return true;
    }
    }
    return false;
}

void CardDialogsModel::cancel()
{
    setKind(Kind::none);
}

void CardDialogsModel::returnFocus()
{
    // Another dialog opened meanwhile keeps the keyboard.
    if (open() || _openerId == 0)
        return;
    if (_sections)
        _sections->returnFocusTo(std::exchange(_openerId, 0));
}

void CardDialogsModel::setKind(Kind kind)
{
    if (kind == _kind)
        return;
    _kind = kind;
    emit kindChanged();
}

void CardDialogsModel::applyRename(qint64 id, const QString &text)
{
    if (!_app)
        return;
    _app->renameReminder(id, text);
    // The controller stays silent when the reminder is gone or can no
    // longer be renamed; only a stored rename is acknowledged.
    const std::optional<Reminder> after = storedReminder(id);
    if (!after || after->text != text || !reminder_action_rules::renameTakes(after->status)) {
        qCInfo(lcDialogs) << "Rename of reminder" << id << "not stored: it is gone or no longer renamable";
        return;
    }
    const AppStrings s = AppStrings::of(_app->settings().lang);
    acknowledge(renameIcon,
                s.pick(QStringLiteral("Переименовано"), QStringLiteral("Renamed"), QStringLiteral("Renommé")));
}

void CardDialogsModel::applyReschedule(qint64 id, qint64 dueAt, const std::optional<Recurrence> &series)
{
    if (!_app)
        return;
    if (series)
        _app->rescheduleSeries(id, dueAt, *series);
    else
        _app->rescheduleExact(id, dueAt);
    const std::optional<Reminder> after = storedReminder(id);
    if (!after || after->dueAt != dueAt || after->status != ReminderStatus::scheduled) {
        qCInfo(lcDialogs) << "Reschedule of reminder" << id << "not stored: it is gone or no longer reschedulable";
        return;
    }
    const AppLang lang = _app->settings().lang;
    const QString when = formatDue(dueAt, lang, QDateTime::fromMSecsSinceEpoch(_clock()));
    acknowledge(calendarTickIcon, AppStrings::of(lang).toastRescheduled(when));
}

void CardDialogsModel::acknowledge(const QString &icon, const QString &text)
{
    const QString tone = QStringLiteral("accent");
    if (_feedback)
        _feedback->acted();
    if (_screen)
        _screen->showToast(icon, text, tone);
    emit acknowledged(icon, text, tone);
}

} // namespace korvanta
