/*
 * Runs the local database's migrations through a plugin harness on a real SQLite file, then checks
 * the schema they leave, how rows behave in it and what a later start does to existing data. The
 * LocalDatabase fixture loads the database with the full migration list before the test body,
 * while the upgrade test builds its own harness with a shortened list and restarts it with the
 * full one. Expected results are JSON because rows come back as objects keyed by column name.
 * Adding a migration changes the tables, bookkeeping rows, counts and highest version expected
 * here.
 */
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../framework/sql_plugin_harness.h"
#include "local_db/migrations.h"

namespace velorn::local_db {
namespace {

using testing::SqlPluginHarness;
using ::testing::HasSubstr;

// Names the database in the load and in later calls; the part after the colon is the file created
// in the config directory.
const std::string kDb = "sqlite:velorn.db";

SqlPluginHarness::Migrations local_database() { return {{kDb, migrations()}}; }

// The harness is constructed with the fixture, before SetUp runs, and GoogleTest makes a new
// fixture for each test. Tests rely on starting with empty tables: the first outbox id, for
// instance, is expected to be 1.
class LocalDatabase : public ::testing::Test {
 protected:
  // A successful load answers with the database's name. A fatal failure here makes GoogleTest skip
  // the test body, which would otherwise query a database that isn't open.
  void SetUp() override { ASSERT_EQ(sql.ok("load", {{"db", kDb}}), kDb); }

  // Every column as (name, type, NOT NULL, default, position in the primary key).
  Json columns(const std::string& table) {
    Json out = Json::array();
    for (const auto& c : sql.select(kDb, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table})) {
      out.push_back(Json::array({c["name"], c["type"], c["notnull"], c["dflt_value"], c["pk"]}));
    }
    return out;
  }

  SqlPluginHarness sql{local_database()};
};

TEST_F(LocalDatabase, FirstLoadCreatesTheFileTablesIndexAndOneBookkeepingRow) {
  EXPECT_TRUE(std::filesystem::is_regular_file(sql.config_dir() / "velorn.db"));
  // The rowid order of sqlite_master shows creation order, so the bookkeeping table comes before
  // the tables of the migrations. The filter drops SQLite's internal objects, such as
  // sqlite_sequence and automatic key indexes.
  EXPECT_EQ(sql.select(kDb, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
            Json::parse(R"([
              {"type": "table", "name": "schema_migrations"},
              {"type": "table", "name": "items"},
              {"type": "table", "name": "sync_state"},
              {"type": "table", "name": "outbox"},
              {"type": "table", "name": "history"},
              {"type": "index", "name": "history_ws_created"},
              {"type": "table", "name": "favourites_cache"},
              {"type": "table", "name": "kv"},
              {"type": "table", "name": "accepted_states"},
              {"type": "table", "name": "kept_entries"}
            ])"));
  EXPECT_EQ(sql.select(kDb, "SELECT version, description, success FROM schema_migrations ORDER BY version"),
            Json::parse(R"([{"version": 1, "description": "v1", "success": true},
                            {"version": 2, "description": "accepted states", "success": true},
                            {"version": 3, "description": "kept entries", "success": true}])"));
}

TEST_F(LocalDatabase, TablesHaveTheirExactColumnsAndConstraints) {
  // SQLite reports NOT NULL as 0 for a key column unless the table declares it. That is why
  // items.id has 0 beside key position 1, while the key columns of accepted_states have 1.
  const std::vector<std::pair<std::string, Json>> expected{
      {"items", Json::parse(R"([
        ["id", "TEXT", 0, null, 1], ["workspace_id", "TEXT", 1, null, 0], ["type", "TEXT", 1, null, 0],
        ["parent_id", "TEXT", 0, null, 0], ["collection_id", "TEXT", 0, null, 0], ["sort_key", "TEXT", 1, null, 0],
        ["version", "INTEGER", 1, null, 0], ["seq", "INTEGER", 1, null, 0], ["payload_json", "TEXT", 0, null, 0],
        ["deleted", "INTEGER", 1, "0", 0], ["updated_at", "TEXT", 1, null, 0]])")},
      {"sync_state", Json::parse(R"([
        ["workspace_id", "TEXT", 0, null, 1], ["last_seq", "INTEGER", 1, null, 0],
        ["last_pulled_at", "TEXT", 0, null, 0]])")},
      {"outbox", Json::parse(R"([
        ["id", "INTEGER", 0, null, 1], ["workspace_id", "TEXT", 1, null, 0], ["op_json", "TEXT", 1, null, 0],
        ["created_at", "TEXT", 1, null, 0], ["attempts", "INTEGER", 1, "0", 0], ["last_error", "TEXT", 0, null, 0]])")},
      {"history", Json::parse(R"([
        ["id", "TEXT", 0, null, 1], ["user_id", "TEXT", 1, null, 0], ["workspace_id", "TEXT", 1, null, 0],
        ["request_item_id", "TEXT", 0, null, 0], ["method", "TEXT", 1, null, 0], ["url", "TEXT", 1, null, 0],
        ["status", "INTEGER", 0, null, 0], ["duration_ms", "INTEGER", 0, null, 0], ["size_bytes", "INTEGER", 0, null, 0],
        ["error", "TEXT", 0, null, 0], ["request_json", "TEXT", 1, null, 0], ["response_meta_json", "TEXT", 0, null, 0],
        ["response_body_preview", "TEXT", 0, null, 0], ["created_at", "TEXT", 1, null, 0]])")},
      {"favourites_cache", Json::parse(R"([
        ["user_id", "TEXT", 0, null, 1], ["workspace_id", "TEXT", 0, null, 0], ["item_id", "TEXT", 0, null, 2]])")},
      {"kv", Json::parse(R"([["key", "TEXT", 0, null, 1], ["value", "TEXT", 1, null, 0]])")},
      {"accepted_states", Json::parse(R"([
        ["user_id", "TEXT", 1, null, 1], ["workspace_id", "TEXT", 1, null, 2], ["item_id", "TEXT", 1, null, 3],
        ["version", "INTEGER", 1, null, 0], ["bound", "INTEGER", 1, null, 0], ["unbound", "TEXT", 0, null, 0]])")},
      {"kept_entries", Json::parse(R"([
        ["user_id", "TEXT", 1, null, 1], ["workspace_id", "TEXT", 1, null, 2], ["record", "TEXT", 1, null, 3],
        ["entry_id", "TEXT", 1, null, 4], ["value", "TEXT", 1, null, 0]])")},
      {"schema_migrations", Json::parse(R"([
        ["version", "BIGINT", 0, null, 1], ["description", "TEXT", 1, null, 0],
        ["installed_on", "TIMESTAMP", 1, "CURRENT_TIMESTAMP", 0], ["success", "BOOLEAN", 1, null, 0],
        ["checksum", "BLOB", 1, null, 0], ["execution_time", "BIGINT", 1, null, 0]])")},
  };
  for (const auto& [table, want] : expected) {
    SCOPED_TRACE(table);
    EXPECT_EQ(columns(table), want);
  }
  // The outbox's ids are never reused, even after rows were deleted.
  EXPECT_EQ(sql.select(kDb, "SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'"),
            Json::parse(R"([{"name": "sqlite_sequence"}])"));
  EXPECT_EQ(sql.select(kDb, "SELECT name, desc FROM pragma_index_xinfo('history_ws_created') WHERE key = 1"),
            Json::parse(R"([{"name": "workspace_id", "desc": 0}, {"name": "created_at", "desc": 1}])"));
}

TEST(LocalDatabaseMigration, BeginsWithCommentsNamingTheEncryptedColumns) {
  const auto list = migrations();
  // A fatal check, because list[0] is read next and must exist.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].version, 1);
  EXPECT_EQ(list[0].description, "v1");

  std::istringstream text(list[0].sql);
  // Gathers the unbroken run of "--" lines at the top of the SQL and stops at the first other
  // line, even a blank one. A column named further down, in a statement or a later comment,
  // therefore doesn't count.
  std::string comments, line;
  while (std::getline(text, line) && line.rfind("--", 0) == 0) comments += line + "\n";
  for (const char* column : {"items.payload_json", "outbox.op_json", "history.request_json",
                             "history.response_meta_json", "history.response_body_preview", "kv.value"}) {
    EXPECT_THAT(comments, HasSubstr(column));
  }
}

TEST_F(LocalDatabase, TheNextStartCreatesNothing) {
  sql.execute(kDb, "INSERT INTO kv (key, value) VALUES (?, ?)", {"u:me", "sealed"});
  // Restarts with the same migration list. Three bookkeeping rows afterwards show that no
  // migration was recorded twice, and the surviving kv row shows that its table was not recreated.
  sql.restart(local_database());
  EXPECT_EQ(sql.ok("load", {{"db", kDb}}), kDb);
  EXPECT_EQ(sql.select(kDb, "SELECT COUNT(*) AS n FROM schema_migrations"), Json::parse(R"([{"n": 3}])"));
  EXPECT_EQ(sql.select(kDb, "SELECT value FROM kv"), Json::parse(R"([{"value": "sealed"}])"));
}

// A file as each earlier schema left it gains the later tables on the next start and keeps its rows.
TEST(LocalDatabaseUpgrade, AFileMadeByAnEarlierSchemaGainsTheLaterTablesAndKeepsItsRows) {
  // With 1 the file starts with the first migration alone and must gain both later tables; with 2
  // it already has accepted_states and must gain kept_entries.
  for (std::size_t made_with : {1u, 2u}) {
    SCOPED_TRACE(made_with);
    auto earlier = migrations();
    earlier.resize(made_with);
    SqlPluginHarness sql{{{kDb, earlier}}};
    ASSERT_EQ(sql.ok("load", {{"db", kDb}}), kDb);
    // Written under the earlier schema, before the restart, so that reading it back shows the
    // upgrade kept it. Since key is the primary key of kv, both passes of the loop need a file of
    // their own.
    sql.execute(kDb, "INSERT INTO kv (key, value) VALUES (?, ?)", {"u:acceptedEnvelopes.ws", "sealed record"});
    sql.restart(local_database());
    ASSERT_EQ(sql.ok("load", {{"db", kDb}}), kDb);
    EXPECT_EQ(sql.select(kDb, "SELECT value FROM kv"), Json::parse(R"([{"value": "sealed record"}])"));
    EXPECT_EQ(sql.select(kDb, "SELECT MAX(version) AS v FROM schema_migrations"), Json::parse(R"([{"v": 3}])"));
    // The later tables must accept rows, not merely exist. The unbound column is left out here and
    // so reads back as null.
    sql.execute(kDb, "INSERT INTO accepted_states (user_id, workspace_id, item_id, version, bound) VALUES (?, ?, ?, ?, ?)",
                {"u", "ws", "item", 3, 1});
    EXPECT_EQ(sql.select(kDb, "SELECT item_id, version, bound, unbound FROM accepted_states"),
              Json::parse(R"([{"item_id": "item", "version": 3, "bound": 1, "unbound": null}])"));
    sql.execute(kDb, "INSERT INTO kept_entries (user_id, workspace_id, record, entry_id, value) VALUES (?, ?, ?, ?, ?)",
                {"u", "ws", "drafts", "draft:1", "sealed entry"});
    EXPECT_EQ(sql.select(kDb, "SELECT entry_id, value FROM kept_entries"),
              Json::parse(R"([{"entry_id": "draft:1", "value": "sealed entry"}])"));
  }
}

TEST_F(LocalDatabase, AFavouriteIsKeyedByUserAndItem) {
  const std::string insert = "INSERT INTO favourites_cache (user_id, workspace_id, item_id) VALUES (?, ?, ?)";
  sql.execute(kDb, insert, {"user", "ws1", "item"});
  sql.execute(kDb, insert, {"other user", "ws1", "item"});
  // The same user and item under another workspace still collide, because workspace_id is no part
  // of the key. A different user with the same item was accepted just above.
  EXPECT_THAT(sql.error("execute", {{"db", kDb}, {"query", insert}, {"values", {"user", "ws2", "item"}}}),
              HasSubstr("UNIQUE constraint failed: favourites_cache.user_id, favourites_cache.item_id"));
}

TEST_F(LocalDatabase, ItemRowsComeBackWithNumbersAndNullablePayloads) {
  // One statement writes two rows, so the flat array below supplies 22 values, 11 for each row, in
  // column order. The payload is text and must come back as the same string, not as a parsed
  // object.
  const std::string insert =
      "INSERT OR REPLACE INTO items (id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, "
      "payload_json, deleted, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?), (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  sql.execute(kDb, insert,
              Json::parse(R"(["a", "ws", "collection", null, null, "a0", 3, 17, "{\"v\":1}", 0, "2024-05-01T10:00:00Z",
                              "b", "ws", "request", "a", "a", "a1", 1, 18, null, 1, "2024-05-02T10:00:00Z"])"));
  EXPECT_EQ(sql.select(kDb,
                       "SELECT id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, payload_json, "
                       "deleted, updated_at FROM items WHERE workspace_id = ? ORDER BY id",
                       {"ws"}),
            Json::parse(R"([
              {"id": "a", "workspace_id": "ws", "type": "collection", "parent_id": null, "collection_id": null,
               "sort_key": "a0", "version": 3, "seq": 17, "payload_json": "{\"v\":1}", "deleted": 0,
               "updated_at": "2024-05-01T10:00:00Z"},
              {"id": "b", "workspace_id": "ws", "type": "request", "parent_id": "a", "collection_id": "a",
               "sort_key": "a1", "version": 1, "seq": 18, "payload_json": null, "deleted": 1,
               "updated_at": "2024-05-02T10:00:00Z"}
            ])"));
}

TEST_F(LocalDatabase, OutboxIdsAreNeverReused) {
  // Takes the larger of the highest id ever recorded and the highest id present, plus one.
  // COALESCE is needed because MAX with several arguments gives NULL if one of them is NULL, as
  // happens before the first insert.
  const std::string next_id =
      "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'outbox'), 0), "
      "COALESCE((SELECT MAX(id) FROM outbox), 0)) + 1 AS id";
  EXPECT_EQ(sql.select(kDb, next_id), Json::parse(R"([{"id": 1}])"));
  for (int id = 1; id <= 5; ++id) {
    sql.execute(kDb,
                "INSERT INTO outbox (id, workspace_id, op_json, created_at, attempts, last_error) VALUES (?, ?, ?, ?, 0, NULL)",
                {id, "ws", "sealed", "2024-05-01T10:00:00Z"});
  }
  // Deleting the rows leaves the recorded sequence at 5 although the table is empty, so the next
  // id is max(5, 0) + 1 = 6. Judged by the remaining rows alone it would be 1 again.
  sql.execute(kDb, "DELETE FROM outbox WHERE workspace_id = ?", {"ws"});
  EXPECT_EQ(sql.select(kDb, next_id), Json::parse(R"([{"id": 6}])"));
}

TEST_F(LocalDatabase, FavouritesAreReplacedInOrderThroughJsonFunctions) {
  // The list is bound as JSON text, so one statement serves any length. For an array, key is the
  // index, which makes rows go in by list order. REPLACE removes a conflicting row and inserts it
  // anew, giving it a later rowid.
  auto replace = [&](const Json& ids) {
    const std::string array = ids.dump();
    sql.execute(kDb,
                "INSERT OR REPLACE INTO favourites_cache (user_id, workspace_id, item_id) SELECT ?, ?, value FROM "
                "json_each(?) ORDER BY key",
                {"u", "ws", array});
    // Removes this user's favourites in this workspace that are missing from the list; an empty
    // list removes them all.
    sql.execute(kDb,
                "DELETE FROM favourites_cache WHERE user_id = ? AND workspace_id = ? AND item_id NOT IN (SELECT value "
                "FROM json_each(?))",
                {"u", "ws", array});
    Json listed = Json::array();
    for (const auto& row : sql.select(
             kDb, "SELECT item_id FROM favourites_cache WHERE user_id = ? AND workspace_id = ? ORDER BY rowid", {"u", "ws"})) {
      listed.push_back(row["item_id"]);
    }
    return listed;
  };
  EXPECT_EQ(replace(Json::array({"a", "b", "c"})), Json::array({"a", "b", "c"}));
  // Starting from a, b, c, the insert rewrites c and then a behind b, and the delete drops b,
  // which leaves c, a by rowid.
  EXPECT_EQ(replace(Json::array({"c", "a"})), Json::array({"c", "a"}));
}

}  // namespace
}  // namespace velorn::local_db
