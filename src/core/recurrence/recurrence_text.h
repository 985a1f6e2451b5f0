#pragma once

#include "models/enums.h"
#include "recurrence/recurrence.h"

#include <QString>

namespace korvanta {

/// A series' rule in words, as a person of the language would say it:
/// "Every Monday", "Weekdays", "Every 2 weeks on Friday", "Every month on
/// the 15th", "Every last Friday", "Every year on 8 March", "Every 2 hours"
/// (and "Каждый понедельник", "Tous les lundis" …), with its end when it
/// has one (", 5 times", ", until 1 June").
QString describeRecurrence(const RecurrenceRule &rule, AppLang lang);

} // namespace korvanta
