#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "framework/expected.h"
#include "framework/json.h"

namespace velorn::framework {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqlStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// What `execute` reports about a statement that ran.
struct SqlExecuteResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// One open SQLite database with foreign keys enforced. Not thread-safe: its owner keeps it on one
// thread.
class SqlConnection {
 public:
  // Opens `file`, creating its directory and the file when missing.
  static Expected<std::unique_ptr<SqlConnection>> open(const std::filesystem::path& file);
  ~SqlConnection();

  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs one statement with the page's positional values and answers its rows as objects keyed by
  // column name.
  Expected<Json> select(const std::string& query, const Json& values);
  // Runs one statement with the page's positional values.
  Expected<SqlExecuteResult> execute(const std::string& query, const Json& values);
  // Runs a script of any number of statements that take no values.
  Expected<std::monostate> execute_script(const std::string& sql);

  // Compiles exactly one statement; text after it other than white space and comments fails.
  Expected<SqlStatement> prepare(const std::string& query);
  // Steps a statement that answers no rows of interest to its end.
  Expected<std::monostate> run_to_end(sqlite3_stmt* statement);
  // The connection's last error as the plugin reports it.
  std::string last_error() const;

 private:
  explicit SqlConnection(sqlite3* handle) : handle_(handle) {}

  sqlite3* handle_;
};

}  // namespace velorn::framework
