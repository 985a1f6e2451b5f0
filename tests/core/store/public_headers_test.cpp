// SQLite stays inside the store's sources: the headers the rest of the
// program includes bring in neither sqlite3.h nor SQLiteCpp, and the store
// fails with errors of its own. Checked when this file compiles.
#include "models/merge_remote_result.h"
#include "models/remote_reminder_dto.h"
#include "scheduler/reminder_scheduler.h"
#include "store/credential_store.h"
#include "store/reminder_database.h"
#include "store/settings_codec.h"
#include "store/store_error.h"
#include "sync/sync_response.h"
#include "sync/sync_service.h"

#if defined(SQLITE_VERSION) || defined(SQLITECPP_PURE_FUNC)
#error "a header outside store/internal/ brings SQLite in"
#endif

#include <stdexcept>
#include <type_traits>

static_assert(std::is_base_of_v<std::runtime_error, korvanta::StoreError>);
static_assert(std::is_base_of_v<korvanta::StoreError, korvanta::StoreOpenError>,
              "catching StoreError catches every failure of the store, opening included");
