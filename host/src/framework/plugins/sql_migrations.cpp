/*
 * Applies the schema migrations a database still lacks and records each one in a bookkeeping table
 * inside that same database. A run creates the table if needed, stops on a row marked
 * unsuccessful, loads the recorded checksums, compares them with the given migrations and only
 * then applies the new ones in version order. The migration's SQL and its row are committed
 * together, so a version is recorded exactly when its changes are in place. The first failure ends
 * the run, and migrations committed before it stay.
 */
#include "framework/plugins/sql_migrations.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

namespace velorn::framework {

namespace {

using Checksum = std::string;  // raw digest bytes

// The primary key on version lets a version be recorded only once: a second migration with the
// same number fails on its insert and is rolled back.
constexpr const char* kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
    "  version BIGINT PRIMARY KEY,\n"
    "  description TEXT NOT NULL,\n"
    "  installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "  success BOOLEAN NOT NULL,\n"
    "  checksum BLOB NOT NULL,\n"
    "  execution_time BIGINT NOT NULL\n"
    ")";

// The result is 48 raw bytes, not hex. They may include zero bytes, so the length has to travel
// with them wherever they are stored or compared.
Checksum sha384(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha384(), nullptr);
  return Checksum(reinterpret_cast<const char*>(digest), size);
}

Expected<std::monostate> refuse_partially_applied(SqlConnection& connection) {
  auto statement = connection.prepare("SELECT version FROM schema_migrations WHERE success = false ORDER BY version LIMIT 1");
  if (!statement) return Failure{statement.error()};
  const int rc = sqlite3_step(statement->get());
  if (rc == SQLITE_ROW) {
    return Failure{"migration " + std::to_string(sqlite3_column_int64(statement->get(), 0)) +
                   " is partially applied; try again after fixing the database"};
  }
  if (rc != SQLITE_DONE) return Failure{connection.last_error()};
  return std::monostate{};
}

Expected<std::map<std::int64_t, Checksum>> applied_checksums(SqlConnection& connection) {
  auto statement = connection.prepare("SELECT version, checksum FROM schema_migrations ORDER BY version");
  if (!statement) return Failure{statement.error()};
  std::map<std::int64_t, Checksum> applied;
  int rc;
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement->get(), 1));
    // SQLite returns a null pointer for a zero-length blob, and std::string must not be built from
    // null. Such an entry matches no digest, so its migration is reported as modified.
    applied[sqlite3_column_int64(statement->get(), 0)] = Checksum(bytes ? bytes : "", sqlite3_column_bytes(statement->get(), 1));
  }
  if (rc != SQLITE_DONE) return Failure{connection.last_error()};
  return applied;
}

// Runs inside the migration's transaction. The duration is not known yet, so execution_time holds
// -1 until record_duration() replaces it.
Expected<std::monostate> record_applied(SqlConnection& connection, const SqlMigration& migration, const Checksum& checksum) {
  auto statement = connection.prepare(
      "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
      "VALUES (?, ?, TRUE, ?, -1)");
  if (!statement) return Failure{statement.error()};
  sqlite3_bind_int64(statement->get(), 1, migration.version);
  sqlite3_bind_text64(statement->get(), 2, migration.description.data(), migration.description.size(), SQLITE_TRANSIENT,
                      SQLITE_UTF8);
  sqlite3_bind_blob64(statement->get(), 3, checksum.data(), checksum.size(), SQLITE_TRANSIENT);
  return connection.run_to_end(statement->get());
}

Expected<std::monostate> record_duration(SqlConnection& connection, std::int64_t version, std::int64_t nanoseconds) {
  auto statement = connection.prepare("UPDATE schema_migrations SET execution_time = ? WHERE version = ?");
  if (!statement) return Failure{statement.error()};
  sqlite3_bind_int64(statement->get(), 1, nanoseconds);
  sqlite3_bind_int64(statement->get(), 2, version);
  return connection.run_to_end(statement->get());
}

Expected<std::monostate> apply(SqlConnection& connection, const SqlMigration& migration, const Checksum& checksum) {
  const auto started = std::chrono::steady_clock::now();
  auto begun = connection.execute_script("BEGIN");
  if (!begun) return begun;
  auto done = connection.execute_script(migration.sql);
  if (done) done = record_applied(connection, migration, checksum);
  if (done) done = connection.execute_script("COMMIT");
  if (!done) {
    // Needed after a failed COMMIT too, which can leave the transaction open and make the next
    // BEGIN fail. The original error is already held as text in `done`, so the rollback cannot
    // overwrite it.
    connection.execute_script("ROLLBACK");
    return Failure{"while executing migration " + std::to_string(migration.version) + ": " + done.error()};
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  // Written after the commit so that the time includes it. If this update fails, the migration
  // remains applied with -1 as its time.
  return record_duration(connection, migration.version, elapsed.count());
}

}  // namespace

Expected<std::monostate> run_migrations(SqlConnection& connection, std::vector<SqlMigration> migrations) {
  auto created = connection.execute_script(kCreateBookkeeping);
  if (!created) return created;
  auto clean = refuse_partially_applied(connection);
  if (!clean) return clean;
  auto applied = applied_checksums(connection);
  if (!applied) return Failure{applied.error()};

  std::sort(migrations.begin(), migrations.end(),
            [](const SqlMigration& a, const SqlMigration& b) { return a.version < b.version; });
  // All checksums are compared before anything is applied, so one edited migration stops the run
  // with the schema untouched. Versions recorded in the database but absent from the list are
  // ignored.
  for (const auto& migration : migrations) {
    const Checksum checksum = sha384(migration.sql);
    auto found = applied->find(migration.version);
    if (found == applied->end()) continue;
    if (found->second != checksum) {
      return Failure{"migration " + std::to_string(migration.version) + " was previously applied but has been modified"};
    }
  }
  for (const auto& migration : migrations) {
    // Tests each version by itself, not against the highest one applied: with 1 and 3 recorded and
    // 1, 2, 3 given, 2 still runs.
    if (applied->count(migration.version)) continue;
    auto done = apply(connection, migration, sha384(migration.sql));
    if (!done) return done;
  }
  return std::monostate{};
}

}  // namespace velorn::framework
