/*
 * Turns a parsed JSON value into a request record, driven by tables that pair a key with a small
 * reader function. read_request_spec hands the top-level table to read_fields, which calls the
 * reader of a matching entry; nested values go on through read_list, read_part or read_body.
 * Tagged records first pass through read_tag, whose result picks the table and tells read_fields
 * how many leading array elements to skip. A problem text travels straight back up through the
 * callers, so reading ends at the first one and the half-filled record is dropped.
 */
#include "http/spec_reader.h"

#include <limits>
#include <optional>
#include <span>
#include <string>

namespace velorn::http {

namespace {

// A read either succeeds or names what was wrong.
using Problem = std::optional<std::string>;

// Names a value for the middle of an error message. Scalars are shown with their content, so 5
// gives "integer `5`", while arrays and objects give just their kind, however large they are.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Problem invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

Problem read_string(const Json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

// Null and an absent key take different paths: null resets `out` here, while an absent key never
// reaches this reader and leaves the record's initial value.
Problem read_optional_string(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!v.is_string()) return invalid_type(v, "a string or null");
  out = v.get<std::string>();
  return std::nullopt;
}

Problem read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

Problem read_u64(const Json& v, std::uint64_t& out) {
  constexpr std::string_view expected = "an unsigned 64-bit integer";
  // The unsigned check must come first: is_number_integer is also true for unsigned numbers, and a
  // value above the int64 maximum would turn negative in the signed branch.
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto signed_value = v.get<std::int64_t>();
    // A negative number has the right type but the wrong range, so -1 gives "invalid value:
    // integer `-1`, expected an unsigned 64-bit integer"; 5.0 is a float and falls through to the
    // type error.
    if (signed_value < 0) return "invalid value: " + describe(v) + ", expected " + std::string(expected);
    out = static_cast<std::uint64_t>(signed_value);
    return std::nullopt;
  }
  return invalid_type(v, expected);
}

// One field of a record, in declared order.
template <class T>
struct Field {
  std::string_view key;
  bool required;
  // A plain function pointer, so the lambdas in the tables must not capture; this also lets the
  // tables be constexpr.
  Problem (*read)(const Json&, T&);
};

// Reads the fields of a record from an object (by key, in the text's order, then the first missing
// required key in declared order) or from an array holding them in declared order after `skip`
// leading elements (the tag of a tagged record). Optional fields may be left off the end of an array.
template <class T>
Problem read_fields(const Json& v, std::span<const Field<T>> fields, T& out, std::string_view expected,
                    std::size_t skip = 0) {
  // Entries whose key matches no field pass through the inner loop without effect, which is also
  // how the "kind" of a tagged object is skipped. A bad value is reported before a missing key:
  // {"name":1} as a header fails on the type of `name`, not on the absent `value`.
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, item] : v.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (auto problem = fields[i].read(item, out)) return problem;
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) return "missing field `" + std::string(fields[i].key) + "`";
    }
    return std::nullopt;
  }
  if (v.is_array()) {
    // Cannot wrap below zero, because `skip` is 1 only after read_tag has found a first element.
    std::size_t given = v.size() - skip;
    std::size_t required = 0;
    // Counting is enough only while optional fields stand after the required ones in a table,
    // since a short array fills it from the front.
    for (const auto& f : fields) required += f.required ? 1 : 0;
    // A file part has five fields, three of them required, and one tag element: arrays of 4 to 6
    // elements pass, and one of 3 gives "invalid length 3" with 6 expected. Both numbers in the
    // message count the tag.
    if (given < required || given > fields.size()) {
      return "invalid length " + std::to_string(v.size()) + ", expected " + std::string(expected) + " with " +
             std::to_string(fields.size() + skip) + " elements";
    }
    for (std::size_t i = 0; i < given; ++i) {
      if (auto problem = fields[i].read(v[skip + i], out)) return problem;
    }
    return std::nullopt;
  }
  return invalid_type(v, expected);
}

template <class T>
Problem read_list(const Json& v, std::vector<T>& out, Problem (*read_item)(const Json&, T&)) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  // Elements are read one at a time into a fresh value. At a bad item the list keeps those before
  // it, and the caller gives up on the whole record.
  out.clear();
  out.reserve(v.size());
  for (const auto& item : v) {
    T element{};
    if (auto problem = read_item(item, element)) return problem;
    out.push_back(std::move(element));
  }
  return std::nullopt;
}

// The tag of a tagged record and the element where its fields begin.
struct Tag {
  std::string kind;
  // Stays 0 for an object, whose fields are found by key, and becomes 1 for an array, whose
  // element 0 is the tag.
  std::size_t skip = 0;
};

Problem read_tag(const Json& v, std::string_view expected, Tag& tag) {
  const Json* kind = nullptr;
  if (v.is_object()) {
    auto it = v.find("kind");
    if (it == v.end()) return "missing field `kind`";
    kind = &*it;
  } else if (v.is_array()) {
    // Tested before v[0] because indexing a const array out of range is undefined.
    if (v.empty()) return "missing field `kind`";
    kind = &v[0];
    tag.skip = 1;
  } else {
    return invalid_type(v, expected);
  }
  if (!kind->is_string()) return invalid_type(*kind, "a variant identifier");
  tag.kind = kind->get<std::string>();
  return std::nullopt;
}

// --- the records ---

Problem read_header(const Json& v, HttpHeader& out) {
  static constexpr Field<HttpHeader> fields[] = {
      {"name", true, [](const Json& j, HttpHeader& h) { return read_string(j, h.name); }},
      {"value", true, [](const Json& j, HttpHeader& h) { return read_string(j, h.value); }},
  };
  return read_fields<HttpHeader>(v, fields, out, "struct HttpHeader");
}

Problem read_form_field(const Json& v, FormField& out) {
  static constexpr Field<FormField> fields[] = {
      {"name", true, [](const Json& j, FormField& f) { return read_string(j, f.name); }},
      {"value", true, [](const Json& j, FormField& f) { return read_string(j, f.value); }},
  };
  return read_fields<FormField>(v, fields, out, "struct FormField");
}

// The tag chooses the table and the type to fill. The part is built in a local and moved to `out`
// once its fields have all been read, so a problem leaves `out` untouched.
Problem read_part(const Json& v, MultipartPart& out) {
  Tag tag;
  if (auto problem = read_tag(v, "internally tagged enum MultipartPart", tag)) return problem;
  if (tag.kind == "text") {
    static constexpr Field<TextPart> fields[] = {
        {"name", true, [](const Json& j, TextPart& p) { return read_string(j, p.name); }},
        {"value", true, [](const Json& j, TextPart& p) { return read_string(j, p.value); }},
        {"contentType", false, [](const Json& j, TextPart& p) { return read_optional_string(j, p.content_type); }},
    };
    TextPart part;
    if (auto problem = read_fields<TextPart>(v, fields, part, "struct variant MultipartPart::text", tag.skip)) {
      return problem;
    }
    out = std::move(part);
    return std::nullopt;
  }
  if (tag.kind == "file") {
    static constexpr Field<FilePart> fields[] = {
        {"name", true, [](const Json& j, FilePart& p) { return read_string(j, p.name); }},
        {"path", true, [](const Json& j, FilePart& p) { return read_string(j, p.path); }},
        {"fileName", true, [](const Json& j, FilePart& p) { return read_string(j, p.file_name); }},
        {"contentType", false, [](const Json& j, FilePart& p) { return read_optional_string(j, p.content_type); }},
        {"rowId", false, [](const Json& j, FilePart& p) { return read_optional_string(j, p.row_id); }},
    };
    FilePart part;
    if (auto problem = read_fields<FilePart>(v, fields, part, "struct variant MultipartPart::file", tag.skip)) {
      return problem;
    }
    out = std::move(part);
    return std::nullopt;
  }
  return "unknown variant `" + tag.kind + "`, expected one of `text`, `file`";
}

// Fills a fresh B and moves it into `out` only on success. B is spelled out at the calls because a
// span parameter cannot be deduced from a plain array.
template <class B>
Problem read_body_variant(const Json& v, std::span<const Field<B>> fields, std::string_view expected,
                          std::size_t skip, RequestBody& out) {
  B body;
  if (auto problem = read_fields<B>(v, fields, body, expected, skip)) return problem;
  out = std::move(body);
  return std::nullopt;
}

Problem read_body(const Json& v, RequestBody& out) {
  Tag tag;
  if (auto problem = read_tag(v, "internally tagged enum RequestBody", tag)) return problem;
  if (tag.kind == "none") {
    // With an empty table the object form accepts further keys, while the array form must be
    // exactly ["none"]; ["none",1] fails with "invalid length 2".
    return read_body_variant<NoBody>(v, {}, "struct variant RequestBody::none", tag.skip, out);
  }
  if (tag.kind == "text") {
    static constexpr Field<TextBody> fields[] = {
        {"text", true, [](const Json& j, TextBody& b) { return read_string(j, b.text); }},
    };
    return read_body_variant<TextBody>(v, fields, "struct variant RequestBody::text", tag.skip, out);
  }
  if (tag.kind == "urlencoded") {
    static constexpr Field<UrlencodedBody> fields[] = {
        {"fields", true,
         [](const Json& j, UrlencodedBody& b) { return read_list<FormField>(j, b.fields, read_form_field); }},
    };
    return read_body_variant<UrlencodedBody>(v, fields, "struct variant RequestBody::urlencoded", tag.skip, out);
  }
  if (tag.kind == "multipart") {
    static constexpr Field<MultipartBody> fields[] = {
        {"parts", true,
         [](const Json& j, MultipartBody& b) { return read_list<MultipartPart>(j, b.parts, read_part); }},
    };
    return read_body_variant<MultipartBody>(v, fields, "struct variant RequestBody::multipart", tag.skip, out);
  }
  if (tag.kind == "file") {
    static constexpr Field<FileBody> fields[] = {
        {"path", true, [](const Json& j, FileBody& b) { return read_string(j, b.path); }},
        {"contentType", false, [](const Json& j, FileBody& b) { return read_optional_string(j, b.content_type); }},
        {"rowId", false, [](const Json& j, FileBody& b) { return read_optional_string(j, b.row_id); }},
    };
    return read_body_variant<FileBody>(v, fields, "struct variant RequestBody::file", tag.skip, out);
  }
  return "unknown variant `" + tag.kind + "`, expected one of `none`, `text`, `urlencoded`, `multipart`, `file`";
}

// The order is part of the input format: the array form is matched by position, so moving an entry
// changes what an element means. Nine entries are required and the last is optional, so arrays of
// 9 or 10 elements pass. `authHeaderNames` may be left out but may not be null, as read_list
// insists on an array.
constexpr Field<HttpRequestSpec> kSpecFields[] = {
    {"requestId", true, [](const Json& j, HttpRequestSpec& s) { return read_string(j, s.request_id); }},
    {"method", true, [](const Json& j, HttpRequestSpec& s) { return read_string(j, s.method); }},
    {"url", true, [](const Json& j, HttpRequestSpec& s) { return read_string(j, s.url); }},
    {"headers", true,
     [](const Json& j, HttpRequestSpec& s) { return read_list<HttpHeader>(j, s.headers, read_header); }},
    {"body", true, [](const Json& j, HttpRequestSpec& s) { return read_body(j, s.body); }},
    {"timeoutMs", true, [](const Json& j, HttpRequestSpec& s) { return read_u64(j, s.timeout_ms); }},
    {"followRedirects", true, [](const Json& j, HttpRequestSpec& s) { return read_bool(j, s.follow_redirects); }},
    {"maxRedirects", true, [](const Json& j, HttpRequestSpec& s) { return read_u64(j, s.max_redirects); }},
    {"verifySsl", true, [](const Json& j, HttpRequestSpec& s) { return read_bool(j, s.verify_ssl); }},
    {"authHeaderNames", false,
     [](const Json& j, HttpRequestSpec& s) { return read_list<std::string>(j, s.auth_header_names, read_string); }},
};

}  // namespace

Expected<HttpRequestSpec> read_request_spec(const Json& value) {
  HttpRequestSpec spec;
  // The top-level record has no tag, so `skip` keeps its default of 0 and element 0 of an array is
  // `requestId`.
  if (auto problem = read_fields<HttpRequestSpec>(value, kSpecFields, spec, "struct HttpRequestSpec")) {
    return Failure{std::move(*problem)};
  }
  return spec;
}

}  // namespace velorn::http
