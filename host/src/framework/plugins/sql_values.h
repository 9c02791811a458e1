#pragma once

#include <sqlite3.h>

#include <variant>

#include "framework/expected.h"
#include "framework/json.h"

namespace velorn::framework {

// The page's parameter values become SQLite values by position: null as NULL, strings as TEXT,
// every number as a double-precision REAL (an INTEGER column's affinity keeps integral values
// integral), and booleans, lists and objects as their JSON text. The list must fill every
// placeholder of the statement exactly.
Expected<std::monostate> bind_parameters(sqlite3_stmt* statement, const Json& values);

// The JSON form of column `index` of the current row, chosen by the column's declared type; a
// declared type outside the supported set fails.
Expected<Json> column_value(sqlite3_stmt* statement, int index);

}  // namespace velorn::framework
