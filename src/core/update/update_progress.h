#pragma once

#include "i18n/app_strings.h"

#include <functional>
#include <optional>

namespace korvanta {

/// Reports a stage of installing an update, with a fraction from 0 to 1
/// where the stage has one.
using UpdateProgress = std::function<void(UpdateStage, std::optional<double>)>;

} // namespace korvanta
