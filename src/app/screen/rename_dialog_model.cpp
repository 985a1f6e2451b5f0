/*
 * Keeps the edited text beside an untouched copy of the original, so what a save would store is
 * worked out only when asked.
 */
#include "app/screen/rename_dialog_model.h"

#include "actions/reminder_action_rules.h"
#include "i18n/app_strings.h"

namespace korvanta {

RenameDialogModel::RenameDialogModel(const Reminder &reminder, AppLang lang, QObject *parent)
    : QObject(parent), _id(reminder.id), _original(reminder.text), _text(reminder.text)
{
    // Set once here: the properties are CONSTANT, so QML would not notice a later change.
    const AppStrings s = AppStrings::of(lang);
    _title = s.pick(QStringLiteral("Новое название"), QStringLiteral("New title"), QStringLiteral("Nouveau titre"));
    _cancelLabel = s.pick(QStringLiteral("Отмена"), QStringLiteral("Cancel"), QStringLiteral("Annuler"));
    _saveLabel = s.pick(QStringLiteral("Сохранить"), QStringLiteral("Save"), QStringLiteral("Enregistrer"));
}

void RenameDialogModel::setText(const QString &text)
{
    // Stops a field bound both ways from echoing the same text back endlessly.
    if (text == _text)
        return;
    _text = text;
    emit textChanged();
}

std::optional<QString> RenameDialogModel::result() const
{
    // Leaves `_text` as typed, so the field never changes under the user's cursor.
    return reminder_action_rules::renameText(_original, _text);
}

} // namespace korvanta
