#pragma once

#include <variant>
#include <vector>

#include "framework/expected.h"
#include "framework/plugins/sql.h"
#include "framework/plugins/sql_connection.h"

namespace velorn::framework {

// Brings the database up to the newest of `migrations`, recording each in `schema_migrations`
// (SHA-384 checksum of its SQL text, execution time in nanoseconds). Refuses a database with a
// partially applied migration, or one where an applied migration's text has since changed. Each
// migration runs in a transaction of its own.
Expected<std::monostate> run_migrations(SqlConnection& connection, std::vector<SqlMigration> migrations);

}  // namespace velorn::framework
