/*
 * Pins how semantic versions are parsed and ordered and how an update manifest is read. Versions
 * go through parse_semantic_version and then compare_semantic_versions, of whose result just the
 * sign matters. A manifest takes two steps, parse_update_manifest for the document and
 * package_for_target for one platform's entry. The error tests accept a refusal from either step
 * as long as its text is exact.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "framework/plugins/updater_manifest.h"

namespace velorn::framework {
namespace {

struct VersionOrder {
  const char* lower;
  const char* higher;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VersionOrder. Without it a failing row would be printed as raw bytes.
void PrintTo(const VersionOrder& order, std::ostream* out) { *out << order.lower << " < " << order.higher; }

class SemanticVersionOrder : public ::testing::TestWithParam<VersionOrder> {};

TEST_P(SemanticVersionOrder, OrdersByPrecedence) {
  auto lower = parse_semantic_version(GetParam().lower);
  auto higher = parse_semantic_version(GetParam().higher);
  // Stops here if either text fails to parse, since the lines below dereference both.
  ASSERT_TRUE(lower && higher);
  EXPECT_LT(compare_semantic_versions(*lower, *higher), 0);
  // Comparing both ways round, and a version with itself, catches a comparison that is right in
  // one direction only.
  EXPECT_GT(compare_semantic_versions(*higher, *lower), 0);
  EXPECT_EQ(compare_semantic_versions(*lower, *lower), 0);
}

// Comparing as text would get 0.9.0 and 0.10.0 wrong, and beta.2 and beta.11 as well: numeric
// parts compare as numbers. A pre-release ranks below its release, a numeric identifier below a
// word, and a shorter list of identifiers below a longer one that starts with it. The last row
// also shows that a leading "v" is accepted.
INSTANTIATE_TEST_SUITE_P(Table, SemanticVersionOrder,
                         ::testing::Values(VersionOrder{"0.11.4", "0.11.5"}, VersionOrder{"0.11.4", "0.12.0"},
                                           VersionOrder{"0.11.4", "1.0.0"}, VersionOrder{"0.9.0", "0.10.0"},
                                           VersionOrder{"1.0.0-rc.1", "1.0.0"}, VersionOrder{"1.0.0-alpha", "1.0.0-alpha.1"},
                                           VersionOrder{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                           VersionOrder{"1.0.0-beta.2", "1.0.0-beta.11"},
                                           VersionOrder{"1.0.0-beta", "1.0.0-rc.1"}, VersionOrder{"v0.11.4", "0.11.5"}));

TEST(SemanticVersion, IgnoresBuildMetadataWhenOrdering) {
  auto a = parse_semantic_version("1.2.3+build.7");
  auto b = parse_semantic_version("1.2.3");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_semantic_versions(*a, *b), 0);
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
  // Besides a wrong number of parts, the refused forms are leading zeros, in the core as in
  // "01.2.3" or in a numeric identifier as in "1.2.3-01", empty identifiers after "-" or "+" or
  // between dots, and anything before the first digit such as a blank or a sign.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", " 1.2.3", "-1.2.3"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
}

TEST(UpdateManifest, ReadsVersionNotesDateAndThePackageOfATarget) {
  auto manifest = parse_update_manifest(R"({"version":"1.2.0","notes":"Faster","pub_date":"2026-12-01T10:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://u.test/velorn","signature":"c2ln"},"linux-aarch64":{"url":"https://u.test/a","signature":"eA=="}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.2.0");
  EXPECT_EQ(manifest->notes, "Faster");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  auto package = package_for_target(*manifest, "linux-x86_64");
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->url, "https://u.test/velorn");
  EXPECT_EQ(package->signature, "c2ln");
}

struct BadManifest {
  const char* body;
  const char* error;
};

// Prints the expected error, which tells the rows apart better than their JSON.
void PrintTo(const BadManifest& manifest, std::ostream* out) { *out << manifest.error; }

class UpdateManifestErrors : public ::testing::TestWithParam<BadManifest> {};

TEST_P(UpdateManifestErrors, SaysWhatIsWrong) {
  auto manifest = parse_update_manifest(GetParam().body);
  std::string error;
  if (!manifest) {
    error = manifest.error();
  } else {
    auto package = package_for_target(*manifest, "linux-x86_64");
    // Ends the test when both steps succeed, before an error is read that does not exist.
    ASSERT_FALSE(package);
    error = package.error();
  }
  EXPECT_EQ(error, GetParam().error);
}

// The rows go one step deeper at a time: no object, no version, a bad version, no platforms, no
// entry for the target, no url, no signature. Each has what the earlier ones lacked, so a change
// in the order of the checks shows up as another message. An empty signature counts as none.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateManifestErrors,
    ::testing::Values(BadManifest{"not json", "The update manifest is not a JSON object"},
                      BadManifest{"[1]", "The update manifest is not a JSON object"},
                      BadManifest{R"({"platforms":{}})", "The update manifest has no version"},
                      BadManifest{R"({"version":"soon","platforms":{}})",
                                  "The update manifest's version \"soon\" is not a semantic version"},
                      BadManifest{R"({"version":"1.2.0"})", "The update manifest has no platforms"},
                      BadManifest{R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
                                  "The update manifest has no package for linux-x86_64"},
                      BadManifest{R"({"version":"1.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
                                  "The update manifest has no download address for linux-x86_64"},
                      BadManifest{R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})",
                                  "The update for linux-x86_64 is not signed"}));

}  // namespace
}  // namespace velorn::framework
