/*
 * Drives the SQL plugin through its load, select, execute, execute_all and close commands and
 * checks the answers, the error texts and the files left on disk. Each test builds its own harness
 * with a fresh configuration directory, so the shared URL kDb names a different file in each of
 * them. Migrations are handed over by URL and take effect at load, which has to come before any
 * statement. Calling restart replaces the plugin but keeps the files, which is how the tests play
 * a later run of the program.
 */
#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/plugins/sql_connection.h"
#include "sql_plugin_harness.h"

namespace velorn::framework {
namespace {

using testing::SqlPluginHarness;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kDb = "sqlite:test.db";

// The NOT NULL on body matters beyond the migration tests: it is what makes a statement fail
// midway in the execute_all test.
SqlMigration notes_table() { return {1, "notes", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL);"}; }
SqlMigration tags_table() { return {2, "tags", "CREATE TABLE tags (name TEXT PRIMARY KEY);"}; }

// Gives the digest as a JSON array of 48 numbers, the form in which select answers a BLOB, so it
// compares directly with a stored checksum.
Json sha384_bytes(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha384(), nullptr);
  Json bytes = Json::array();
  for (unsigned int i = 0; i < size; ++i) bytes.push_back(digest[i]);
  return bytes;
}

Json bookkeeping(SqlPluginHarness& sql) {
  return sql.select(kDb, "SELECT version, description, success, checksum, execution_time FROM schema_migrations ORDER BY version");
}

// Sorted by name, so expected lists are alphabetical; they include the plugin's own
// schema_migrations table.
Json table_names(SqlPluginHarness& sql) {
  Json names = Json::array();
  for (const auto& row : sql.select(kDb, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    names.push_back(row["name"]);
  }
  return names;
}

TEST(SqlPluginLoad, CreatesTheDirectoryAndFileAndAnswersTheUrl) {
  SqlPluginHarness sql;
  ASSERT_FALSE(std::filesystem::exists(sql.config_dir()));

  EXPECT_EQ(sql.ok("load", {{"db", kDb}}), kDb);
  EXPECT_TRUE(std::filesystem::is_regular_file(sql.config_dir() / "test.db"));

  // The subfolder is made by hand first, so this covers a path with a folder in it, not the
  // creation of that folder.
  std::filesystem::create_directories(sql.config_dir() / "nested");
  EXPECT_EQ(sql.ok("load", {{"db", "sqlite:nested/other.db"}}), "sqlite:nested/other.db");
  EXPECT_TRUE(std::filesystem::is_regular_file(sql.config_dir() / "nested" / "other.db"));
}

TEST(SqlPluginLoad, RefusesUrlsThatLeaveTheConfigurationDirectory) {
  SqlPluginHarness sql;
  // Three of the URLs lead to this sibling of the configuration directory. For example,
  // a/../../escaped.db enters a, steps back out and then goes one level further up.
  const auto outside = sql.config_dir().parent_path() / "escaped.db";
  const std::vector<std::string> urls{"sqlite:../escaped.db",      "sqlite:" + outside.string(), "sqlite:",
                                      "sqlite:dir/",               "sqlite:a/../../escaped.db",  "postgres://localhost/db",
                                      "velorn.db"};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(sql.call("load", {{"db", url}}).ok());
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST(SqlPluginLoad, ThePagesSqlCannotWriteOutsideItsDatabaseFile) {
  SqlPluginHarness sql;
  sql.ok("load", {{"db", kDb}});
  sql.execute(kDb, "CREATE TABLE notes (body TEXT)");
  const auto outside = sql.config_dir().parent_path() / "outside.db";
  const std::string quoted = "'" + outside.string() + "'";
  // The first two queries would create outside.db if they ran. The in-memory one touches no file
  // but is refused too, so the rule covers ATTACH as such and not just its path.
  const std::vector<std::string> queries{"ATTACH DATABASE " + quoted + " AS other", "VACUUM INTO " + quoted,
                                         "ATTACH DATABASE ':memory:' AS scratch"};
  for (const auto& query : queries) {
    SCOPED_TRACE(query);
    EXPECT_FALSE(sql.call("execute", {{"db", kDb}, {"query", query}, {"values", Json::array()}}).ok());
    // Both commands are tried, since a statement of this kind could be sent through either.
    EXPECT_FALSE(sql.call("select", {{"db", kDb}, {"query", query}, {"values", Json::array()}}).ok());
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  // The database itself still works.
  sql.execute(kDb, "INSERT INTO notes VALUES ('kept')");
  EXPECT_EQ(sql.select(kDb, "SELECT body FROM notes")[0]["body"], "kept");
}

TEST(SqlPluginArguments, MissingOrMistypedArgumentsAreRefused) {
  SqlPluginHarness sql;
  sql.ok("load", {{"db", kDb}});
  EXPECT_THAT(sql.error("load", Json::object()), StartsWith("invalid args `db` for command `load`"));
  EXPECT_THAT(sql.error("load", {{"db", 5}}), StartsWith("invalid args `db` for command `load`"));
  EXPECT_THAT(sql.error("select", {{"db", kDb}, {"values", Json::array()}}),
              StartsWith("invalid args `query` for command `select`"));
  EXPECT_THAT(sql.error("execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", "1"}}),
              StartsWith("invalid args `values` for command `execute`"));
  // The values argument is required even for a query that takes no parameters; leaving it out is
  // not read as an empty list.
  EXPECT_THAT(sql.error("execute", {{"db", kDb}, {"query", "SELECT 1"}}),
              StartsWith("invalid args `values` for command `execute`"));
}

TEST(SqlPluginLoad, StatementsNeedALoadedDatabase) {
  SqlPluginHarness sql;
  EXPECT_EQ(sql.error("select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}}),
            "database sqlite:test.db not loaded");
  EXPECT_EQ(sql.error("execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}}),
            "database sqlite:test.db not loaded");
}

Json statement(const std::string& query, Json values = Json::array()) { return {{"query", query}, {"values", std::move(values)}}; }

// Ordered by id, so the list shows the order in which the surviving rows were inserted.
Json note_bodies(SqlPluginHarness& sql) {
  Json bodies = Json::array();
  for (const auto& row : sql.select(kDb, "SELECT body FROM notes ORDER BY id")) bodies.push_back(row["body"]);
  return bodies;
}

TEST(SqlPluginStatements, ExecuteAllRunsTheStatementsInOrderInOneCall) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  sql.execute(kDb, "INSERT INTO notes (body) VALUES ('gone'), ('kept')");
  const Json answer = sql.ok("execute_all", {{"db", kDb},
                                             {"statements", Json::array({statement("INSERT INTO notes (body) VALUES (?), (?)", {"a", "b"}),
                                                                         statement("DELETE FROM notes WHERE body = ?", {"gone"}),
                                                                         statement("UPDATE notes SET body = body || '!' WHERE body = ?", {"a"})})}});
  // The answer counts statements, not rows: the rows affected would be 2 + 1 + 1 = 4.
  EXPECT_EQ(answer, 3);
  // The ids are gone 1, kept 2, a 3 and b 4. The delete removes the first, and the update can find
  // 'a' only because the insert ran before it.
  EXPECT_EQ(note_bodies(sql), Json::array({"kept", "a!", "b"}));
}

TEST(SqlPluginStatements, AFailingStatementKeepsNoneOfTheOthers) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  sql.execute(kDb, "INSERT INTO notes (body) VALUES ('before')");
  // The third statement breaks the NOT NULL on body after the first two have inserted 'first' and
  // deleted 'before'. Finding 'before' alone afterwards shows that both changes were undone. The
  // message numbers statements from 1.
  EXPECT_THAT(sql.error("execute_all", {{"db", kDb},
                                         {"statements", Json::array({statement("INSERT INTO notes (body) VALUES ('first')"),
                                                                     statement("DELETE FROM notes WHERE body = 'before'"),
                                                                     statement("INSERT INTO notes (body) VALUES (NULL)")})}}),
              StartsWith("statement 3 of 3: database error"));
  EXPECT_EQ(note_bodies(sql), Json::array({"before"}));
  // No transaction is left open: the next call runs on its own and is kept.
  sql.execute(kDb, "INSERT INTO notes (body) VALUES ('after')");
  // An empty list is a valid call that changes nothing.
  sql.ok("execute_all", {{"db", kDb}, {"statements", Json::array()}});
  EXPECT_EQ(note_bodies(sql), Json::array({"before", "after"}));
}

TEST(SqlPluginStatements, ExecuteAllRefusesMalformedStatementsBeforeRunningAny) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  // The shapes are a string in place of the list, an element that is not an object, an element
  // without values, and a good element followed by one whose query is a number. The last one
  // matters most: its good insert must not run, so the whole list has to be checked before
  // anything is executed.
  for (const Json& statements : {Json("INSERT"), Json::array({Json("INSERT INTO notes (body) VALUES ('x')")}),
                                 Json::array({Json{{"query", "INSERT INTO notes (body) VALUES ('x')"}}}),
                                 Json::array({statement("INSERT INTO notes (body) VALUES ('x')"), Json{{"query", 5}, {"values", Json::array()}}})}) {
    EXPECT_THAT(sql.error("execute_all", {{"db", kDb}, {"statements", statements}}),
                StartsWith("invalid args `statements` for command `execute_all`"))
        << statements.dump();
  }
  EXPECT_EQ(note_bodies(sql), Json::array());
  // With well-formed arguments the database is looked up even when there is nothing to run.
  EXPECT_EQ(sql.error("execute_all", {{"db", "sqlite:other.db"}, {"statements", Json::array()}}), "database sqlite:other.db not loaded");
}

TEST(SqlPluginMigrations, FirstLoadAppliesEveryMigrationInVersionOrderWithBookkeeping) {
  // Listed out of order on purpose: version order decides.
  SqlPluginHarness sql({{kDb, {tags_table(), notes_table()}}});
  sql.ok("load", {{"db", kDb}});

  EXPECT_EQ(table_names(sql), Json::parse(R"(["notes", "schema_migrations", "tags"])"));
  const Json rows = bookkeeping(sql);
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<SqlMigration> expected{notes_table(), tags_table()};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]["version"], expected[i].version);
    EXPECT_EQ(rows[i]["description"], expected[i].description);
    EXPECT_EQ(rows[i]["success"], true);
    // The checksum covers the exact SQL text, so adding a mere comment to a released migration
    // changes it.
    EXPECT_EQ(rows[i]["checksum"], sha384_bytes(expected[i].sql));
    EXPECT_GE(rows[i]["execution_time"].get<std::int64_t>(), 0);  // -1 would mean it never finished
  }
  auto installed = sql.select(kDb, "SELECT installed_on FROM schema_migrations");
  EXPECT_TRUE(installed[0]["installed_on"].is_string());
}

TEST(SqlPluginMigrations, LaterLoadsCreateNothingAgain) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  sql.execute(kDb, "INSERT INTO notes (body) VALUES (?)", {"kept"});
  // The whole row is kept, with its installation time and duration, so the later comparison also
  // notices a migration that was run or recorded afresh.
  const Json before = sql.select(kDb, "SELECT * FROM schema_migrations");

  // Two kinds of repeat are covered: a second load in the same plugin, then a first load in a new
  // plugin over the existing file.
  EXPECT_EQ(sql.ok("load", {{"db", kDb}}), kDb);
  sql.restart({{kDb, {notes_table()}}});
  EXPECT_EQ(sql.ok("load", {{"db", kDb}}), kDb);

  EXPECT_EQ(sql.select(kDb, "SELECT * FROM schema_migrations"), before);
  EXPECT_EQ(sql.select(kDb, "SELECT body FROM notes"), Json::parse(R"([{"body": "kept"}])"));
}

TEST(SqlPluginMigrations, ANewMigrationRunsAloneOnTheNextStart) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  // Only version 2 is new here. Running version 1 again would fail the load, because its CREATE
  // TABLE has no IF NOT EXISTS.
  sql.restart({{kDb, {notes_table(), tags_table()}}});
  sql.ok("load", {{"db", kDb}});
  EXPECT_EQ(bookkeeping(sql).size(), 2u);
  EXPECT_EQ(table_names(sql), Json::parse(R"(["notes", "schema_migrations", "tags"])"));
}

TEST(SqlPluginMigrations, AChangedMigrationTextFailsEveryLoad) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});

  SqlMigration edited = notes_table();
  // The added comment alters no table, yet the changed text alone is enough for the load to be
  // refused.
  edited.sql += "\n-- edited after release";
  sql.restart({{kDb, {edited, tags_table()}}});
  // The second attempt shows that a failed load is not remembered as a loaded database.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(sql.error("load", {{"db", kDb}}), "migration 1 was previously applied but has been modified");
  }
  // The database stays as it was: not loaded, and the pending migration never ran.
  EXPECT_EQ(sql.error("select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}}),
            "database sqlite:test.db not loaded");
  // Restoring the original text makes the database loadable again, and the missing tags table
  // shows that the failed loads did not go on to version 2.
  sql.restart({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  EXPECT_EQ(table_names(sql), Json::parse(R"(["notes", "schema_migrations"])"));
}

TEST(SqlPluginMigrations, APartiallyAppliedMigrationStopsTheLoad) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  // Marks the finished migration as unfinished by hand, to stand for a run that was cut short.
  sql.execute(kDb, "UPDATE schema_migrations SET success = false WHERE version = 1");

  sql.restart({{kDb, {notes_table(), tags_table()}}});
  EXPECT_EQ(sql.error("load", {{"db", kDb}}), "migration 1 is partially applied; try again after fixing the database");

  // Without migrations the same database still refuses; the pending migration never ran.
  sql.restart({});
  EXPECT_THAT(sql.error("load", {{"db", kDb}}), HasSubstr("partially applied"));
  // The plugin refuses to load this database and so cannot query it; a direct connection is needed
  // to see that tags was never created.
  auto file = SqlConnection::open(sql.config_dir() / "test.db");
  ASSERT_TRUE(file) << file.error();
  auto tables = (*file)->select("SELECT name FROM sqlite_master WHERE name = 'tags'", Json::array());
  ASSERT_TRUE(tables) << tables.error();
  EXPECT_EQ(*tables, Json::array());
}

TEST(SqlPluginMigrations, AFailedMigrationLeavesNothingBehindAndIsRetried) {
  // The first statement is valid and the second is not, so the script fails after it has already
  // created a table.
  const SqlMigration broken{1, "broken", "CREATE TABLE first (x TEXT); CREATE TABLE second (;"};
  SqlPluginHarness sql({{kDb, {broken}}});
  EXPECT_THAT(sql.error("load", {{"db", kDb}}), StartsWith("while executing migration 1: database error"));

  // The replacement reuses version 1 with other text. It would be refused as modified if the
  // failed attempt had left its record, and a leftover table named first would show up in the list
  // below.
  sql.restart({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  EXPECT_EQ(table_names(sql), Json::parse(R"(["notes", "schema_migrations"])"));
  EXPECT_EQ(bookkeeping(sql).size(), 1u);
}

TEST(SqlPluginMigrations, LoadsMadeTogetherRunTheMigrationsOnce) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  std::vector<testing::CallResult> calls;
  // These calls do not wait for their answers, so the loads can overlap. If two of them ran the
  // migration, the second CREATE TABLE would fail and so would its load.
  for (int i = 0; i < 4; ++i) calls.push_back(sql.start("load", {{"db", kDb}}));
  for (auto& call : calls) {
    auto answer = call.wait();
    EXPECT_TRUE(answer.ok()) << answer.error_message();
  }
  EXPECT_EQ(bookkeeping(sql).size(), 1u);
}

TEST(SqlPluginClose, ClosedDatabasesMustBeLoadedAgain) {
  SqlPluginHarness sql({{kDb, {notes_table()}}});
  sql.ok("load", {{"db", kDb}});
  EXPECT_EQ(sql.ok("close", {{"db", kDb}}), true);
  EXPECT_EQ(sql.error("select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}}),
            "database sqlite:test.db not loaded");

  sql.ok("load", {{"db", kDb}});
  // The migration's record outlives the close, so loading again adds no second row.
  EXPECT_EQ(sql.select(kDb, "SELECT COUNT(*) AS n FROM schema_migrations"), Json::parse(R"([{"n": 1}])"));
  // Leaving out the database name is accepted here, whereas naming a database that is not loaded
  // is an error.
  EXPECT_EQ(sql.ok("close", Json::object()), true);
  EXPECT_EQ(sql.error("close", {{"db", "sqlite:unknown.db"}}), "database sqlite:unknown.db not loaded");
}

}  // namespace
}  // namespace velorn::framework
