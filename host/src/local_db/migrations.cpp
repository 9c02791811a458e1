#include "local_db/migrations.h"

namespace velorn::local_db {

namespace {

// Released migrations are recorded by the checksum of this exact text: never edit it; change the
// schema with a new migration of a higher version.
constexpr const char* kMigration1 = R"SQL(-- Columns that hold user content contain the JSON text of a version-1 envelope sealed with the
-- device's local database key, never plain content: items.payload_json, outbox.op_json,
-- history.request_json, history.response_meta_json, history.response_body_preview and kv.value.

CREATE TABLE items (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  type TEXT NOT NULL,
  parent_id TEXT,
  collection_id TEXT,
  sort_key TEXT NOT NULL,
  version INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  payload_json TEXT,
  deleted INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
);

CREATE TABLE sync_state (
  workspace_id TEXT PRIMARY KEY,
  last_seq INTEGER NOT NULL,
  last_pulled_at TEXT
);

CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  workspace_id TEXT NOT NULL,
  op_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT
);

CREATE TABLE history (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  request_item_id TEXT,
  method TEXT NOT NULL,
  url TEXT NOT NULL,
  status INTEGER,
  duration_ms INTEGER,
  size_bytes INTEGER,
  error TEXT,
  request_json TEXT NOT NULL,
  response_meta_json TEXT,
  response_body_preview TEXT,
  created_at TEXT NOT NULL
);

CREATE INDEX history_ws_created ON history (workspace_id, created_at DESC);

CREATE TABLE favourites_cache (
  user_id TEXT,
  workspace_id TEXT,
  item_id TEXT,
  PRIMARY KEY (user_id, item_id)
);

CREATE TABLE kv (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL";

// An entry per item, so that accepting a state writes that entry alone. The versions are no user
// content (items.version holds them in clear as well), nor are the nonces of the envelopes sealed in
// the earlier, unbound form (JSON text, kept only until a bound state of the item is accepted).
constexpr const char* kMigration2 = R"SQL(CREATE TABLE accepted_states (
  user_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  item_id TEXT NOT NULL,
  version INTEGER NOT NULL,
  bound INTEGER NOT NULL,
  unbound TEXT,
  PRIMARY KEY (user_id, workspace_id, item_id)
) WITHOUT ROWID;
)SQL";

// An entry per item or draft of what each user kept as one sealed kv record per workspace before
// (their own item states, their unsaved documents), so that a change writes its own entries alone.
// `value` is sealed as kv values are, bound to the record, workspace and entry.
constexpr const char* kMigration3 = R"SQL(CREATE TABLE kept_entries (
  user_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  record TEXT NOT NULL,
  entry_id TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (user_id, workspace_id, record, entry_id)
) WITHOUT ROWID;
)SQL";

}  // namespace

std::vector<framework::SqlMigration> migrations() {
  return {{1, "v1", kMigration1}, {2, "accepted states", kMigration2}, {3, "kept entries", kMigration3}};
}

}  // namespace velorn::local_db
