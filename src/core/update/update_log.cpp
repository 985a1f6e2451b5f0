/*
 * Holds the single definition of the logging category that the update sources share.
 */
#include "update/update_log.h"

namespace korvanta {

Q_LOGGING_CATEGORY(updateLog, "korvanta.update")

} // namespace korvanta
