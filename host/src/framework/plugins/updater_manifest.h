#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/expected.h"
#include "framework/json.h"

namespace velorn::framework {

// A semantic version (major.minor.patch, optional pre-release and build parts; a leading "v" is
// accepted). Build metadata takes no part in ordering.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Negative, zero or positive as `a` orders before, equal to or after `b` by semantic-version precedence.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

// The package of one platform: where to download it and its minisign signature (base64 of the
// signature file's text).
struct UpdatePackage {
  std::string url;
  std::string signature;
};

// The update service's manifest.
struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  Json platforms;  // an object: target -> {url, signature}
};

Expected<UpdateManifest> parse_update_manifest(std::string_view body);

// The package for `target` (e.g. "linux-x86_64"); a failure names what is missing.
Expected<UpdatePackage> package_for_target(const UpdateManifest& manifest, std::string_view target);

// The target this program was built for: operating system and processor, e.g. "linux-x86_64".
std::string running_target();

}  // namespace velorn::framework
