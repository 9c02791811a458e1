// Writes the extension → media type table of the HTTP engine from the JSON table the page's code
// reads too (shared/src/requests/media-types.json: lower-case extension → media type), sorted by
// extension so that lookups can bisect it.
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_media_types <media-types.json> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "gen_media_types: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<std::string, std::string> table;
  try {
    const auto json = nlohmann::json::parse(in);
    for (const auto& item : json.items()) table.emplace(item.key(), item.value().get<std::string>());
  } catch (const nlohmann::json::exception& error) {
    std::cerr << "gen_media_types: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  if (table.empty()) {
    std::cerr << "gen_media_types: no extensions in " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Generated from " << argv[1] << " by gen_media_types; do not edit.\n"
      << "#include \"http/media_types.h\"\n\n"
      << "namespace velorn::http {\n\nnamespace {\nconstexpr MediaTypeEntry kEntries[] = {\n";
  // The JSON writer escapes what a C++ string literal needs escaped too.
  for (const auto& [extension, type] : table) {
    out << "    {" << nlohmann::json(extension).dump() << ", " << nlohmann::json(type).dump() << "},\n";
  }
  out << "};\n}  // namespace\n\n"
      << "std::span<const MediaTypeEntry> media_type_entries() { return kEntries; }\n\n"
      << "}  // namespace velorn::http\n";
  return out ? 0 : 1;
}
