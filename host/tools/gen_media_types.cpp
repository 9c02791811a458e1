// Writes the extension → media type table of the HTTP engine from a mime.types file ("type ext ext…"
// per line, "#" comments). An extension listed under several types keeps the first one, and the
// table is sorted by extension so that lookups can bisect it.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_media_types <mime.types> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "gen_media_types: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<std::string, std::string> table;
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string type, extension;
    if (!(words >> type)) continue;
    while (words >> extension) {
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      table.emplace(extension, type);  // the first type listed wins
    }
  }
  if (table.empty()) {
    std::cerr << "gen_media_types: no extensions in " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Generated from " << argv[1] << " by gen_media_types; do not edit.\n"
      << "#include \"http/media_types.h\"\n\n"
      << "namespace velorn::http {\n\nnamespace {\nconstexpr MediaTypeEntry kEntries[] = {\n";
  for (const auto& [extension, type] : table) out << "    {\"" << extension << "\", \"" << type << "\"},\n";
  out << "};\n}  // namespace\n\n"
      << "std::span<const MediaTypeEntry> media_type_entries() { return kEntries; }\n\n"
      << "}  // namespace velorn::http\n";
  return out ? 0 : 1;
}
