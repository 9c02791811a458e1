/*
 * Parses an update manifest, orders semantic versions and picks the package for one target. The
 * JSON text goes through parse_update_manifest, which checks the version and that the platforms
 * form an object; the single platform entry is checked only in package_for_target, so a malformed
 * entry for another platform does no harm. Version parsing peels off the build part, then the
 * pre-release, then the three core numbers. Comparison relies on that parser having refused
 * leading zeros.
 */
#include "framework/plugins/updater_manifest.h"

#include <algorithm>
#include <charconv>

namespace velorn::framework {

namespace {

bool all_digits(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view part) {
  // Leading zeros are not allowed in numeric identifiers.
  if (!all_digits(part) || (part.size() > 1 && part.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A value past 64 bits makes from_chars report an error, so 18446744073709551616 is refused
  // instead of wrapping to 0.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", and empty text gives one empty piece, so
// the callers' checks refuse doubled, leading and trailing separators. The pieces are views into
// `text` and live no longer than its characters.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool valid_identifier(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

int compare_prerelease_part(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros the longer run of digits is the larger number, so 9 orders before 10;
    // runs of equal length compare correctly as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // Numeric identifiers order before alphanumeric ones.
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A value of another type, such as a number or null, counts as missing.
std::optional<std::string> optional_text(const Json& manifest, const char* key) {
  auto found = manifest.find(key);
  if (found == manifest.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // The build part has to go first because it may hold hyphens: in "1.2.3+a-b" the hyphen would
  // otherwise start a pre-release. It is checked, then dropped.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!valid_identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  // Only the first hyphen separates; later ones belong to identifiers, so "1.0.0-rc-1.2" yields
  // "rc-1" and "2".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // "01" is refused as a number with a leading zero, while "0a" passes because it is not all
      // digits.
      if (!valid_identifier(part) || (all_digits(part) && !numeric_part(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = numeric_part(core[0]);
  auto minor = numeric_part(core[1]);
  auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release orders before the release itself.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() == b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (int order = compare_prerelease_part(a.prerelease[i], b.prerelease[i])) return order;
  }
  // All shared identifiers are equal here, so the longer list wins: 1.0.0-alpha orders before
  // 1.0.0-alpha.1.
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

Expected<UpdateManifest> parse_update_manifest(std::string_view body) {
  // The last argument turns exceptions off; malformed JSON then comes back as a discarded value.
  Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    return Failure{"The update manifest is not a JSON object"};
  auto version = optional_text(manifest, "version");
  if (!version) return Failure{"The update manifest has no version"};
  // The parse is only a check: the manifest keeps the version as written, including a leading "v".
  if (!parse_semantic_version(*version))
    return Failure{"The update manifest's version \"" + *version + "\" is not a semantic version"};
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object())
    return Failure{"The update manifest has no platforms"};
  return UpdateManifest{*version, optional_text(manifest, "notes"), optional_text(manifest, "pub_date"), *platforms};
}

Expected<UpdatePackage> package_for_target(const UpdateManifest& manifest, std::string_view target) {
  auto entry = manifest.platforms.find(std::string(target));
  if (entry == manifest.platforms.end() || !entry->is_object())
    return Failure{"The update manifest has no package for " + std::string(target)};
  auto url = optional_text(*entry, "url");
  if (!url || url->empty()) return Failure{"The update manifest has no download address for " + std::string(target)};
  auto signature = optional_text(*entry, "signature");
  if (!signature || signature->empty()) return Failure{"The update for " + std::string(target) + " is not signed"};
  return UpdatePackage{*url, *signature};
}

// The preprocessor makes the choice, so a 32-bit x86 build answers linux-i686 even on a 64-bit
// machine.
std::string running_target() {
#if defined(__x86_64__)
  constexpr const char* arch = "x86_64";
#elif defined(__aarch64__)
  constexpr const char* arch = "aarch64";
#elif defined(__i386__)
  constexpr const char* arch = "i686";
#elif defined(__arm__)
  constexpr const char* arch = "armv7";
#else
  constexpr const char* arch = "unknown";
#endif
  return std::string("linux-") + arch;
}

}  // namespace velorn::framework
