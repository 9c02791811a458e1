#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace velorn::framework {

class Outcome;
class SqlConnection;

// A forward ("up") schema migration of one database.
struct SqlMigration {
  std::int64_t version;
  std::string description;
  std::string sql;
};

// SQLite databases for the page: `load` opens one by URL ("sqlite:<file>" names a file in the
// application's configuration directory) and brings its schema up to date the first time, `select`
// and `execute` run one statement with positional values, `execute_all` runs a list of them as one
// transaction, `close` closes it. Every database has its own worker thread, so no database work runs
// on the main thread.
class SqlPlugin : public Plugin {
 public:
  // migrations by database URL, e.g. {"sqlite:velorn.db", {...}}
  explicit SqlPlugin(std::map<std::string, std::vector<SqlMigration>> migrations);
  ~SqlPlugin() override;

  std::string_view name() const override { return "sql"; }
  bool invoke(App& app, const Invocation& call) override;

 private:
  struct Database;
  using StatementWork = std::function<Outcome(SqlConnection&, const std::string& query, const Json& values)>;

  void load(App& app, const Invocation& call);
  // Reads the `db`, `query` and `values` of a select or execute call and runs `work` on the
  // database's worker.
  void run_statement(const Invocation& call, StatementWork work);
  // Runs the `statements` of the call ({query, values} each) in order as one transaction: a write
  // made of several statements then costs the page one call, and a failure keeps none of them.
  void run_statements(const Invocation& call);
  void close(const Invocation& call);
  // The database of a URL that `load` has seen, or null.
  Database* find(const std::string& url);

  const std::map<std::string, std::vector<SqlMigration>> migrations_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Database>> databases_;
};

}  // namespace velorn::framework
