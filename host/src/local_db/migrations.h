#pragma once

#include <vector>

#include "framework/plugins/sql.h"

namespace velorn::local_db {

// The schema of the local database "sqlite:velorn.db", as migrations for the SQL plugin.
std::vector<framework::SqlMigration> migrations();

}  // namespace velorn::local_db
