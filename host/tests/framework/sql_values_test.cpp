/*
 * Checks how values pass between JSON and SQLite in both directions: what select answers for each
 * declared type, how parameters are stored, and what execute reports. The fixture loads a fresh
 * database before each test, and the tests create their own tables and read them back through the
 * plugin. A column's declared type shapes the answer, so expression columns, which have none, are
 * tested apart.
 */
#include <string>
#include <vector>

#include "sql_plugin_harness.h"

namespace velorn::framework {
namespace {

using testing::SqlPluginHarness;
using ::testing::HasSubstr;

const std::string kDb = "sqlite:values.db";

class SqlValues : public ::testing::Test {
 protected:
  void SetUp() override { sql.ok("load", {{"db", kDb}}); }

  SqlPluginHarness sql;
};

TEST_F(SqlValues, SelectAnswersColumnsByTheirDeclaredType) {
  struct Case {
    std::string declared;
    std::string literal;
    Json expected;
  };
  // Values are written as SQL literals, not as parameters, so only the reading side is under test.
  // The declared type makes the difference: a stored 1 reads as true from a BOOLEAN column but
  // would read as a number from an INTEGER one.
  const std::vector<Case> cases{
      {"TEXT", "'hello'", "hello"},
      {"TEXT", "NULL", nullptr},
      {"INTEGER", "42", 42},
      {"INTEGER", "9007199254740993", 9007199254740993LL},  // beyond a double's exact integers
      {"INTEGER", "NULL", nullptr},
      {"REAL", "1.5", 1.5},
      {"NUMERIC", "7", 7},
      {"BIGINT", "5", 5},
      {"BOOLEAN", "1", true},
      {"BOOLEAN", "0", false},
      {"BLOB", "X'00FF10'", Json::array({0, 255, 16})},
      {"BLOB", "X''", Json::array()},
      {"DATETIME", "'2024-05-01T10:00:00Z'", "2024-05-01T10:00:00Z"},
      {"DATE", "'2024-05-01'", "2024-05-01"},
      {"TIME", "'10:00'", "10:00"},
      {"TIMESTAMP", "'2024-05-01 10:00:00'", "2024-05-01 10:00:00"},
      {"VARCHAR(20)", "'short'", "short"},
      // SQLite keeps text it cannot convert; it comes back as stored, not as 0.
      {"INTEGER", "'not a number'", "not a number"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared + " " + c.literal);
    // The cases share one database, so each needs a table name of its own.
    const std::string table = "t" + std::to_string(++n);
    sql.execute(kDb, "CREATE TABLE " + table + " (v " + c.declared + ")");
    sql.execute(kDb, "INSERT INTO " + table + " (v) VALUES (" + c.literal + ")");
    EXPECT_EQ(sql.select(kDb, "SELECT v FROM " + table), Json::array({{{"v", c.expected}}}));
  }
}

TEST_F(SqlValues, ExpressionColumnsAnswerTheirStoredValue) {
  EXPECT_EQ(sql.select(kDb, "SELECT 1 + 1 AS n, 0.5 AS r, 'x' || 'y' AS s, NULL AS z, X'01' AS b"),
            Json::parse(R"([{"n": 2, "r": 0.5, "s": "xy", "z": null, "b": [1]}])"));
}

TEST_F(SqlValues, SelectFailsOnAColumnOfAnUnknownDeclaredType) {
  sql.execute(kDb, "CREATE TABLE odd (id INTEGER, v UUID)");
  sql.execute(kDb, "INSERT INTO odd VALUES (1, 'a')");
  // SQLite accepts an unknown type name when the table is made and filled, so the refusal comes
  // only when the column is read. Selecting just id from the same table still works.
  EXPECT_EQ(sql.error("select", {{"db", kDb}, {"query", "SELECT id, v FROM odd"}, {"values", Json::array()}}),
            "unsupported datatype: UUID");
  EXPECT_EQ(sql.select(kDb, "SELECT id FROM odd"), Json::parse(R"([{"id": 1}])"));
}

TEST_F(SqlValues, SelectAnswersRowsInOrderKeyedByColumnName) {
  sql.execute(kDb, "CREATE TABLE pets (name TEXT, legs INTEGER)");
  sql.execute(kDb, "INSERT INTO pets VALUES ('cat', 4), ('bird', 2)");
  EXPECT_EQ(sql.select(kDb, "SELECT name, legs FROM pets ORDER BY legs"),
            Json::parse(R"([{"name": "bird", "legs": 2}, {"name": "cat", "legs": 4}])"));
  // No matching rows gives an empty array, not null or an error.
  EXPECT_EQ(sql.select(kDb, "SELECT name FROM pets WHERE legs > ?", {10}), Json::array());
}

TEST_F(SqlValues, ExecuteAnswersRowsAffectedAndLastInsertId) {
  EXPECT_EQ(sql.execute(kDb, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"), Json::array({0, 0}));
  EXPECT_EQ(sql.execute(kDb, "INSERT INTO notes (body) VALUES (?)", {"a"}), Json::array({1, 1}));
  // The pair is rows affected, then last insert id: three rows are added with ids 2 to 4, giving
  // [3, 4].
  EXPECT_EQ(sql.execute(kDb, "INSERT INTO notes (body) VALUES (?), (?), (?)", {"b", "c", "d"}), Json::array({3, 4}));
  // Ids 3 and 4 match, so two rows change; the second number stays at 4 because an update inserts
  // nothing.
  EXPECT_EQ(sql.execute(kDb, "UPDATE notes SET body = ? WHERE id > ?", {"x", 2}), Json::array({2, 4}));
  EXPECT_EQ(sql.execute(kDb, "DELETE FROM notes WHERE id = ?", {99}), Json::array({0, 4}));
  // A statement that changes nothing does not repeat the previous statement's count.
  EXPECT_EQ(sql.execute(kDb, "CREATE INDEX notes_body ON notes (body)"), Json::array({0, 4}));
}

TEST_F(SqlValues, ParametersAreBoundByPositionWithTheirOwnRules) {
  struct Case {
    std::string column;
    Json value;
    std::string stored_as;
    Json read_back;
  };
  // The column's affinity finishes the conversion: the REAL 42.0 becomes the integer 42 in an
  // INTEGER column and the text 42.0 in a TEXT column, while 2.5 stays real. Booleans travel as
  // text, and 'true' cannot become a number, so the BOOLEAN column also stores text and select
  // turns it back into a JSON boolean by the declared type. Arrays and objects are stored as JSON
  // text and come back as a string.
  const std::vector<Case> cases{
      {"t", nullptr, "null", nullptr},
      {"t", "text", "text", "text"},
      {"t", "é € 😀", "text", "é € 😀"},
      {"i", 42, "integer", 42},
      {"i", 42.0, "integer", 42},
      {"i", 2.5, "real", 2.5},
      {"t", 42, "text", "42.0"},  // every number travels as a REAL
      {"t", true, "text", "true"},
      {"b", true, "text", true},
      {"b", false, "text", false},
      {"t", Json::array({1, "a"}), "text", R"([1,"a"])"},
      {"t", Json{{"a", 1}}, "text", R"({"a":1})"},
  };
  sql.execute(kDb, "CREATE TABLE p (id INTEGER PRIMARY KEY, t TEXT, i INTEGER, b BOOLEAN)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + " <- " + c.value.dump());
    const Json inserted = sql.execute(kDb, "INSERT INTO p (" + c.column + ") VALUES (?)", {c.value});
    // typeof shows the storage class SQLite really used, which the answered value alone would
    // hide. The second number of the insert's answer is the id of the row just added.
    const Json rows = sql.select(kDb, "SELECT typeof(" + c.column + ") AS stored, " + c.column + " AS value FROM p WHERE id = ?",
                                 {inserted[1]});
    EXPECT_EQ(rows, Json::array({{{"stored", c.stored_as}, {"value", c.read_back}}}));
  }
}

TEST_F(SqlValues, MalformedStatementsFailWithTheDatabaseText) {
  auto fails = [&](const std::string& query, Json values) {
    return sql.error("execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
  };
  EXPECT_THAT(fails("SELEC 1", Json::array()), HasSubstr("syntax error"));
  EXPECT_EQ(fails("SELECT ?, ?", {1}), "the query takes 2 parameter values but 1 were given");
  EXPECT_EQ(fails("SELECT 1", {1}), "the query takes 0 parameter values but 1 were given");
  EXPECT_EQ(fails("CREATE TABLE a (x); CREATE TABLE b (y)", Json::array()), "the query holds more than one statement");
  // Neither table exists, so the second statement is noticed before the first one runs.
  EXPECT_EQ(sql.select(kDb, "SELECT name FROM sqlite_master WHERE name IN ('a', 'b')"), Json::array());
  // Trailing comments and blanks are no second statement.
  EXPECT_EQ(sql.select(kDb, "SELECT 1 AS one; -- the answer\n  "), Json::parse(R"([{"one": 1}])"));
}

// SQLite normally leaves foreign keys unenforced until a connection switches them on, so this
// fails if that setting is lost.
TEST_F(SqlValues, ForeignKeysAreEnforced) {
  sql.execute(kDb, "CREATE TABLE parent (id TEXT PRIMARY KEY)");
  sql.execute(kDb, "CREATE TABLE child (parent_id TEXT REFERENCES parent (id))");
  EXPECT_THAT(sql.error("execute", {{"db", kDb}, {"query", "INSERT INTO child VALUES (?)"}, {"values", {"none"}}}),
              HasSubstr("FOREIGN KEY constraint failed"));
}

}  // namespace
}  // namespace velorn::framework
