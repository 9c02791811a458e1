#include "framework/plugins/sql_connection.h"

#include <system_error>

#include "framework/plugins/sql_values.h"
#include "framework/private_files.h"

namespace velorn::framework {

namespace {

// SQLite asks this while compiling a statement. A denial makes the compile itself fail, so a
// refused ATTACH never starts to run.
int refuse_attach(void*, int action, const char*, const char*, const char*, const char*) {
  return action == SQLITE_ATTACH ? SQLITE_DENY : SQLITE_OK;
}

}  // namespace

Expected<std::unique_ptr<SqlConnection>> SqlConnection::open(const std::filesystem::path& file) {
  if (auto error = keep_private(file.parent_path())) {
    return Failure{"unable to create the directory " + file.parent_path().string() + ": " + error.message()};
  }
  // SQLite creates the file by the umask, and its journals with the file's own permissions.
  if (auto error = create_private_file(file)) {
    return Failure{"unable to create database file " + file.string() + ": " + error.message()};
  }
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned before rc is checked, because a failed open usually still yields a handle that must be
  // closed. When there is none, last_error() has nothing to ask and the message comes from the
  // code alone.
  std::unique_ptr<SqlConnection> connection(new SqlConnection(handle));
  if (rc != SQLITE_OK) {
    return Failure{"unable to open database file " + file.string() + ": " +
                   (handle ? connection->last_error() : std::string(sqlite3_errstr(rc)))};
  }
  sqlite3_extended_result_codes(handle, 1);
  // The page's SQL reaches only this file: no other database may be attached, and VACUUM INTO, which
  // attaches its target, writes nowhere else either.
  sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(handle, refuse_attach, nullptr);
  // SQLite keeps this setting per connection, not in the file, so each open has to turn it on
  // again.
  auto pragma = connection->execute_script("PRAGMA foreign_keys = ON");
  if (!pragma) return Failure{pragma.error()};
  return connection;
}

SqlConnection::~SqlConnection() { sqlite3_close_v2(handle_); }

// Describes the latest failed call on this handle, so call it before any other SQLite call. The
// code is the extended one: a UNIQUE violation gives 2067 (19 + 8 * 256), not the general
// constraint code 19.
std::string SqlConnection::last_error() const {
  return "database error (code " + std::to_string(sqlite3_extended_errcode(handle_)) + "): " + sqlite3_errmsg(handle_);
}

Expected<SqlStatement> SqlConnection::prepare(const std::string& query) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(handle_, query.c_str(), static_cast<int>(query.size()), &raw, &tail) != SQLITE_OK) {
    return Failure{last_error()};
  }
  SqlStatement statement(raw);
  if (!statement) return Failure{"the query holds no statement"};

  // A second statement would silently never run; refuse it instead.
  sqlite3_stmt* rest = nullptr;
  // For "SELECT 1; -- done" (17 bytes) the tail starts at byte 9, and the remaining 8 bytes
  // compile to no statement, so the query passes. For "SELECT 1; SELECT 2" the rest compiles to a
  // statement and the query is refused, as is any rest that does not compile.
  const auto rest_size = static_cast<int>(query.size() - static_cast<std::size_t>(tail - query.c_str()));
  const int rc = sqlite3_prepare_v2(handle_, tail, rest_size, &rest, nullptr);
  SqlStatement rest_statement(rest);
  if (rc != SQLITE_OK || rest_statement) return Failure{"the query holds more than one statement"};
  return statement;
}

Expected<std::monostate> SqlConnection::run_to_end(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return Failure{last_error()};
  return std::monostate{};
}

Expected<Json> SqlConnection::select(const std::string& query, const Json& values) {
  auto statement = prepare(query);
  if (!statement) return Failure{statement.error()};
  auto bound = bind_parameters(statement->get(), values);
  if (!bound) return Failure{bound.error()};

  Json rows = Json::array();
  const int columns = sqlite3_column_count(statement->get());
  int rc;
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
    Json row = Json::object();
    for (int i = 0; i < columns; ++i) {
      auto value = column_value(statement->get(), i);
      if (!value) return Failure{value.error()};
      // Columns with the same name share one key and the later one wins, so a join that yields two
      // "id" columns needs an alias to keep both.
      row[sqlite3_column_name(statement->get(), i)] = std::move(*value);
    }
    rows.push_back(std::move(row));
  }
  // The loop also ends on an error halfway through; the rows gathered so far are then dropped
  // rather than passed off as the full result.
  if (rc != SQLITE_DONE) return Failure{last_error()};
  return rows;
}

Expected<SqlExecuteResult> SqlConnection::execute(const std::string& query, const Json& values) {
  auto statement = prepare(query);
  if (!statement) return Failure{statement.error()};
  auto bound = bind_parameters(statement->get(), values);
  if (!bound) return Failure{bound.error()};

  // Example: after an UPDATE of 3 rows, a SELECT run here leaves the total as it was, so 0 is
  // reported although sqlite3_changes64 still says 3.
  const auto total_before = sqlite3_total_changes64(handle_);
  auto done = run_to_end(statement->get());
  if (!done) return Failure{done.error()};
  // sqlite3_changes64 still holds the count of the last INSERT, UPDATE or DELETE when this
  // statement was something else (DDL, a query); only a statement that changed rows reports them.
  const bool changed = sqlite3_total_changes64(handle_) != total_before;
  return SqlExecuteResult{changed ? sqlite3_changes64(handle_) : 0, sqlite3_last_insert_rowid(handle_)};
}

// Stops at the first statement that fails. Earlier statements keep their effect unless the caller
// has opened a transaction around the script.
Expected<std::monostate> SqlConnection::execute_script(const std::string& sql) {
  if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Failure{last_error()};
  return std::monostate{};
}

}  // namespace velorn::framework
