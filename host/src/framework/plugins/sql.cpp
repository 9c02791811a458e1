/*
 * Serves the page's SQL commands, giving each database URL its own connection and a single worker
 * thread. Arguments are checked on the calling thread, then the work is queued and the call is
 * answered from the worker, so operations on one database run in the order they were queued. A
 * load must come before statements, and a close drops the connection but keeps the map entry. The
 * mutex guards only the map; connections need no lock because just their worker touches them.
 */
#include "framework/plugins/sql.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <string_view>

#include "framework/app.h"
#include "framework/command_arguments.h"
#include "framework/outcome.h"
#include "framework/plugins/sql_connection.h"
#include "framework/plugins/sql_migrations.h"
#include "framework/thread_pool.h"

namespace velorn::framework {

// Tasks hold raw pointers to this object. They stay valid because the map owns it through a
// unique_ptr and no code here erases an entry, not even close.
struct SqlPlugin::Database {
  explicit Database(std::filesystem::path file) : file(std::move(file)) {}

  const std::filesystem::path file;
  std::unique_ptr<SqlConnection> connection;  // used only on `worker`; null until loaded
  // Declared last so that it is joined, finishing queued work, before the connection closes.
  ThreadPool worker{"vn-sql", 1, 1, std::chrono::minutes(1)};
};

namespace {

constexpr std::string_view kSqliteScheme = "sqlite:";

CommandArguments arguments(const Invocation& call) { return CommandArguments(call.command, call.args); }

// The page names databases by URL; only files inside the configuration directory may be named, so
// a URL can never reach another part of the file system.
Expected<std::filesystem::path> database_file(const App& app, const std::string& url) {
  if (!url.starts_with(kSqliteScheme)) return Failure{"unsupported database URL " + url + ": expected sqlite:<file>"};
  const std::filesystem::path relative(url.substr(kSqliteScheme.size()));
  // sqlite:data/app.db is accepted and resolves below the configuration directory, while
  // sqlite:/tmp/a.db, sqlite:../a.db and sqlite:data/ are refused as absolute, climbing and
  // lacking a file name.
  bool escapes = relative.empty() || relative.is_absolute() || !relative.has_filename();
  for (const auto& part : relative) escapes = escapes || part == "..";
  if (escapes) return Failure{"database URL " + url + " must name a file inside the configuration directory"};
  return app.config_dir() / relative;
}

std::string not_loaded(const std::string& url) { return "database " + url + " not loaded"; }

// Text the page's JSON reader accepts even when a stored text is not valid UTF-8.
Outcome answer(const Json& value) { return Outcome::raw_json(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// Runs a worker task so that whatever happens the call is answered and the worker survives.
template <class F>
void answer_from(const Responder& responder, F&& work) {
  // An exception leaving the task would otherwise leave the page's call without an answer.
  try {
    responder.resolve(work());
  } catch (const std::exception& e) {
    responder.resolve(Outcome::error(e.what()));
  }
}

}  // namespace

SqlPlugin::SqlPlugin(std::map<std::string, std::vector<SqlMigration>> migrations) : migrations_(std::move(migrations)) {}

// Defined here, where Database is complete, because destroying the map's unique_ptr values needs
// the full type.
SqlPlugin::~SqlPlugin() = default;

SqlPlugin::Database* SqlPlugin::find(const std::string& url) {
  std::lock_guard lock(mutex_);
  auto found = databases_.find(url);
  return found == databases_.end() ? nullptr : found->second.get();
}

// True means the call has been answered or will be by a queued task; false leaves an unknown
// command unanswered.
bool SqlPlugin::invoke(App& app, const Invocation& call) {
  if (call.command == "load") {
    load(app, call);
  } else if (call.command == "select") {
    run_statement(call, [](SqlConnection& connection, const std::string& query, const Json& values) {
      auto rows = connection.select(query, values);
      return rows ? answer(*rows) : Outcome::error(rows.error());
    });
  } else if (call.command == "execute") {
    run_statement(call, [](SqlConnection& connection, const std::string& query, const Json& values) {
      auto result = connection.execute(query, values);
      // The answer is a pair: inserting one row that gets id 7 yields [1, 7].
      return result ? answer(Json::array({result->rows_affected, result->last_insert_id})) : Outcome::error(result.error());
    });
  } else if (call.command == "execute_all") {
    run_statements(call);
  } else if (call.command == "close") {
    close(call);
  } else {
    return false;
  }
  return true;
}

void SqlPlugin::load(App& app, const Invocation& call) {
  auto url = arguments(call).string("db");
  if (!url) return call.responder.resolve(Outcome::error(url.error()));
  auto file = database_file(app, *url);
  if (!file) return call.responder.resolve(Outcome::error(file.error()));

  Database* database;
  {
    std::lock_guard lock(mutex_);
    // Creating the entry under the lock makes simultaneous loads of one URL share a single
    // Database. It only records the path here; the file is opened on the worker.
    auto& slot = databases_[*url];
    if (!slot) slot = std::make_unique<Database>(*file);
    database = slot.get();
  }
  auto listed = migrations_.find(*url);
  // The list is copied so that the task owns what it uses. A URL without listed migrations gets an
  // empty list.
  std::vector<SqlMigration> migrations = listed == migrations_.end() ? std::vector<SqlMigration>{} : listed->second;

  // Loads queue on the database's one worker, so a second load waits for the first one's
  // migrations instead of running them again.
  database->worker.submit([database, url = *url, migrations = std::move(migrations), responder = call.responder] {
    answer_from(responder, [&] {
      // A repeated load finds the connection and just answers the URL. After a close it is null
      // again, so the next load reopens the file and calls run_migrations again.
      if (!database->connection) {
        auto opened = SqlConnection::open(database->file);
        if (!opened) return Outcome::error(opened.error());
        auto migrated = run_migrations(**opened, migrations);
        if (!migrated) return Outcome::error(migrated.error());
        // The connection is published only once the migrations succeed. On failure the local one
        // closes, statements keep reporting the database as not loaded, and a later load can try
        // again.
        database->connection = std::move(*opened);
      }
      return answer(url);
    });
  });
}

void SqlPlugin::run_statement(const Invocation& call, StatementWork work) {
  auto url = arguments(call).string("db");
  if (!url) return call.responder.resolve(Outcome::error(url.error()));
  auto query = arguments(call).string("query");
  if (!query) return call.responder.resolve(Outcome::error(query.error()));
  auto values = arguments(call).array("values");
  if (!values) return call.responder.resolve(Outcome::error(values.error()));

  Database* database = find(*url);
  // A URL that no load has named has no worker to queue on, so it is answered here.
  if (!database) return call.responder.resolve(Outcome::error(not_loaded(*url)));
  database->worker.submit([database, url = std::move(*url), query = std::move(*query), values = std::move(*values),
                           work = std::move(work), responder = call.responder] {
    answer_from(responder, [&] {
      // Checked again on the worker, because an entry exists even if its load failed or a close
      // was queued ahead of this statement.
      if (!database->connection) return Outcome::error(not_loaded(url));
      return work(*database->connection, query, values);
    });
  });
}

void SqlPlugin::run_statements(const Invocation& call) {
  auto url = arguments(call).string("db");
  if (!url) return call.responder.resolve(Outcome::error(url.error()));
  auto statements = arguments(call).array("statements");
  if (!statements) return call.responder.resolve(Outcome::error(statements.error()));
  // The whole list is checked before anything is queued, so a malformed item rejects the call
  // without running any statement, and the worker can read both fields without further checks.
  for (const auto& statement : *statements) {
    const bool well_formed = statement.is_object() && statement.contains("query") && statement["query"].is_string() &&
                             statement.contains("values") && statement["values"].is_array();
    if (!well_formed) {
      return call.responder.resolve(
          Outcome::error(arguments(call).invalid("statements", "each must be {query: text, values: list}, got " + describe_json(statement))));
    }
  }

  Database* database = find(*url);
  if (!database) return call.responder.resolve(Outcome::error(not_loaded(*url)));
  database->worker.submit([database, url = std::move(*url), statements = std::move(*statements), responder = call.responder] {
    answer_from(responder, [&] {
      if (!database->connection) return Outcome::error(not_loaded(url));
      SqlConnection& connection = *database->connection;
      // Other calls for this database wait behind this task on the same worker, so none of their
      // statements can slip into the transaction.
      auto begun = connection.execute_script("BEGIN");
      if (!begun) return Outcome::error(begun.error());
      for (std::size_t index = 0; index < statements.size(); ++index) {
        const auto& statement = statements[index];
        auto done = connection.execute(statement["query"].get<std::string>(), statement["values"]);
        if (!done) {
          (void)connection.execute_script("ROLLBACK");
          // Positions count from one for the reader: a failure at index 2 of five statements reads
          // "statement 3 of 5".
          return Outcome::error("statement " + std::to_string(index + 1) + " of " + std::to_string(statements.size()) + ": " + done.error());
        }
      }
      auto committed = connection.execute_script("COMMIT");
      // A failed COMMIT can leave the transaction open, for example when the database is busy, and
      // the next BEGIN on this connection would then fail.
      if (!committed) {
        (void)connection.execute_script("ROLLBACK");
        return Outcome::error(committed.error());
      }
      // Answers how many statements ran, which is 0 for an empty list.
      return answer(Json(statements.size()));
    });
  });
}

void SqlPlugin::close(const Invocation& call) {
  std::vector<Database*> targets;
  auto named = call.args.find("db");
  // A missing or null "db" means closing all databases; a given one must be text and already have
  // an entry.
  if (named != call.args.end() && !named->is_null()) {
    auto url = arguments(call).string("db");
    if (!url) return call.responder.resolve(Outcome::error(url.error()));
    Database* database = find(*url);
    if (!database) return call.responder.resolve(Outcome::error(not_loaded(*url)));
    targets.push_back(database);
  } else {
    std::lock_guard lock(mutex_);
    for (auto& [url, database] : databases_) targets.push_back(database.get());
  }
  // With no targets there would be no task to answer the call, so it is answered at once.
  if (targets.empty()) return call.responder.resolve(Outcome::value(true));

  // The tasks run on different workers, so they share an atomic countdown. With three databases it
  // goes from 3 to 2, 1 and 0, and the task that reaches 0 gives the single answer.
  auto remaining = std::make_shared<std::atomic<std::size_t>>(targets.size());
  for (Database* database : targets) {
    database->worker.submit([database, remaining, responder = call.responder] {
      // Work queued earlier has finished by now, and resetting a connection that was never opened
      // does nothing.
      database->connection.reset();
      if (--*remaining == 0) responder.resolve(Outcome::value(true));
    });
  }
}

}  // namespace velorn::framework
