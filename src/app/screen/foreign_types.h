#pragma once

#include "app/app_controller.h"
#include "app/reminder_list_model.h"
#include "desktop/ui_feedback.h"

#include <QtQml/qqml.h>

namespace korvanta {

// The controller, its list models and the interface sounds live outside the
// QML module (QML knows nothing of them there); these declarations let QML
// name them as property types.

struct KorvantaAppStateForeign
{
    Q_GADGET
    QML_FOREIGN(korvanta::KorvantaAppState)
    QML_NAMED_ELEMENT(KorvantaAppState)
    QML_UNCREATABLE("Made by the application module")
};

struct ReminderListModelForeign
{
    Q_GADGET
    QML_FOREIGN(korvanta::ReminderListModel)
    QML_NAMED_ELEMENT(ReminderListModel)
    QML_UNCREATABLE("Owned by the controller")
};

struct UiFeedbackForeign
{
    Q_GADGET
    QML_FOREIGN(korvanta::UiFeedback)
    QML_NAMED_ELEMENT(UiFeedback)
    QML_UNCREATABLE("Made by the application module")
};

} // namespace korvanta
