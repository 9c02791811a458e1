#include "framework/plugins/sql_values.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace velorn::framework {

namespace {

// What a column's declared type turns its values into.
enum class ColumnKind { by_storage, text, number, boolean, blob, unsupported };

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

ColumnKind kind_of(const char* declared) {
  // Expressions and untyped columns have no declared type: their stored value decides.
  if (!declared || !*declared) return ColumnKind::by_storage;
  std::string type = upper(declared);
  // A size such as VARCHAR(40) or DECIMAL(10, 2) does not change the kind.
  if (auto paren = type.find('('); paren != std::string::npos) type.erase(paren);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();

  if (type == "BOOLEAN" || type == "BOOL") return ColumnKind::boolean;
  if (type == "DATE" || type == "TIME" || type == "DATETIME" || type == "TIMESTAMP") return ColumnKind::text;
  if (type == "NUMERIC") return ColumnKind::number;
  // The remaining names follow SQLite's own affinity rules, in its order.
  auto has = [&](std::string_view part) { return type.find(part) != std::string::npos; };
  if (has("INT")) return ColumnKind::number;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return ColumnKind::text;
  if (has("BLOB")) return ColumnKind::blob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ColumnKind::number;
  return ColumnKind::unsupported;
}

std::string text_of(sqlite3_stmt* statement, int index) {
  const auto* bytes = sqlite3_column_text(statement, index);
  return std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(statement, index));
}

Json bytes_of(sqlite3_stmt* statement, int index, int storage) {
  const auto* data = static_cast<const std::uint8_t*>(storage == SQLITE_BLOB ? sqlite3_column_blob(statement, index)
                                                                             : sqlite3_column_text(statement, index));
  const int size = sqlite3_column_bytes(statement, index);
  Json out = Json::array();
  for (int i = 0; i < size; ++i) out.push_back(data[i]);
  return out;
}

Json number_of(sqlite3_stmt* statement, int index, int storage) {
  if (storage == SQLITE_INTEGER) return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
  return sqlite3_column_double(statement, index);
}

// SQLite keeps a value in the storage class it arrived in when the column's affinity cannot convert
// it (text in an INTEGER column, for instance). Such a value is answered as it is stored rather
// than coerced, so nothing the page wrote is silently turned into 0.
Json by_storage(sqlite3_stmt* statement, int index, int storage) {
  switch (storage) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return number_of(statement, index, storage);
    case SQLITE_BLOB: return bytes_of(statement, index, storage);
    default: return text_of(statement, index);
  }
}

}  // namespace

Expected<std::monostate> bind_parameters(sqlite3_stmt* statement, const Json& values) {
  const int expected = sqlite3_bind_parameter_count(statement);
  if (static_cast<std::size_t>(expected) != values.size()) {
    return Failure{"the query takes " + std::to_string(expected) + " parameter values but " +
                   std::to_string(values.size()) + " were given"};
  }
  int position = 0;
  for (const auto& value : values) {
    ++position;
    int rc;
    if (value.is_null()) {
      rc = sqlite3_bind_null(statement, position);
    } else if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (value.is_number()) {
      rc = sqlite3_bind_double(statement, position, value.get<double>());
    } else {
      const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
      rc = sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return Failure{std::string("could not bind parameter value: ") + sqlite3_errstr(rc)};
  }
  return std::monostate{};
}

Expected<Json> column_value(sqlite3_stmt* statement, int index) {
  const ColumnKind kind = kind_of(sqlite3_column_decltype(statement, index));
  if (kind == ColumnKind::unsupported) {
    return Failure{std::string("unsupported datatype: ") + sqlite3_column_decltype(statement, index)};
  }
  const int storage = sqlite3_column_type(statement, index);
  if (storage == SQLITE_NULL) return Json(nullptr);

  switch (kind) {
    case ColumnKind::text:
      if (storage == SQLITE_BLOB) return by_storage(statement, index, storage);
      return Json(text_of(statement, index));
    case ColumnKind::number: return by_storage(statement, index, storage);
    case ColumnKind::boolean:
      if (storage == SQLITE_INTEGER) return Json(sqlite3_column_int64(statement, index) != 0);
      if (storage == SQLITE_FLOAT) return Json(sqlite3_column_double(statement, index) != 0.0);
      // Booleans are bound as their JSON text, which a BOOLEAN column keeps as text.
      if (storage == SQLITE_TEXT) {
        const std::string text = text_of(statement, index);
        if (text == "true") return Json(true);
        if (text == "false") return Json(false);
      }
      return by_storage(statement, index, storage);
    case ColumnKind::blob:
      if (storage == SQLITE_BLOB || storage == SQLITE_TEXT) return bytes_of(statement, index, storage);
      return by_storage(statement, index, storage);
    default: return by_storage(statement, index, storage);
  }
}

}  // namespace velorn::framework
