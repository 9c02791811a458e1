/*
 * Runs DesktopRegistration against a temporary home folder and checks the entry it writes and the
 * desktop tools it calls. Shell scripts placed first on PATH stand in for the tools and append to
 * one log. Reading the log through take_calls also empties it, so each check sees just the calls
 * made since the previous one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../files/temp_dir.h"
#include "../http/support/scoped_env.h"
#include "framework/plugins/deep_link.h"

namespace velorn::framework {
namespace {

using testing::TempDir;

// A file that does not exist reads as empty text, because nothing is copied from a stream that did
// not open. take_calls relies on this when no tool has run.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stand-ins for the desktop tools on PATH: each logs its command line and fails while the file
// "<tool>.fails" exists beside it.
class DesktopTools {
 public:
  DesktopTools() {
    // The folder goes in front of the old PATH: the two names resolve to the scripts here, while
    // sh and basename are still found in the rest.
    env_.set("PATH", dir_.path().string() + ":" + std::getenv("PATH"));
    for (const char* tool : {"xdg-mime", "update-desktop-database"}) {
      const auto script = dir_ / tool;
      // The last command decides the exit status: 0 without the marker file, 1 with it. Logging
      // comes first, so a failing call is recorded too.
      testing::write_file(script, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log().string() +
                                      "'\n[ ! -e \"$0.fails\" ]\n");
      ::chmod(script.c_str(), 0755);
    }
  }
  std::filesystem::path log() const { return dir_ / "calls.log"; }
  std::string take_calls() {
    std::string calls = read_text(log());
    std::filesystem::remove(log());
    return calls;
  }
  void set_failing(const char* tool, bool failing) {
    if (failing) {
      testing::write_file(dir_ / (std::string(tool) + ".fails"), "");
    } else {
      std::filesystem::remove(dir_ / (std::string(tool) + ".fails"));
    }
  }

 private:
  // Declared before env_ and so destroyed after it: the folder that PATH names outlives the
  // changed environment.
  TempDir dir_;
  testing::ScopedEnv env_;
};

DesktopRegistration registration_in(const TempDir& home, std::filesystem::path executable = "/opt/velorn/velorn") {
  return {home / "applications", "com.example.app-handler.desktop", "Velorn", std::move(executable), {"velorn"}};
}

TEST(DesktopRegistration, WritesTheEntryAndRunsTheToolsOnlyWhenTheEntryChanged) {
  DesktopTools tools;
  TempDir home;
  const auto applications = (home / "applications").string();
  // Compared as a whole, so it fixes the arguments of both tools and their order, xdg-mime first.
  const std::string tools_run = "xdg-mime default com.example.app-handler.desktop x-scheme-handler/velorn\n"
                                "update-desktop-database " + applications + "\n";

  ASSERT_TRUE(registration_in(home).run());
  EXPECT_EQ(tools.take_calls(), tools_run);
  const std::string entry = read_text(home / "applications" / "com.example.app-handler.desktop");
  EXPECT_NE(entry.find("Exec=\"/opt/velorn/velorn\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/velorn;\n"), std::string::npos) << entry;

  // A second start of the same program finds its entry as it left it.
  ASSERT_TRUE(registration_in(home).run());
  EXPECT_EQ(tools.take_calls(), "");

  // The program moved: the entry is rewritten and registered again.
  ASSERT_TRUE(registration_in(home, "/home/user/velorn").run());
  EXPECT_EQ(tools.take_calls(), tools_run);
}

TEST(DesktopRegistration, StopsAtAFailingToolAndTriesAgainOnTheNextStart) {
  DesktopTools tools;
  TempDir home;
  const auto entry_path = home / "applications" / "com.example.app-handler.desktop";

  tools.set_failing("xdg-mime", true);
  auto failed = registration_in(home).run();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("xdg-mime"), std::string::npos) << failed.error();
  // An exact match: update-desktop-database must not have been started after xdg-mime failed.
  EXPECT_EQ(tools.take_calls(), "xdg-mime default com.example.app-handler.desktop x-scheme-handler/velorn\n");
  // An entry left behind would look like a finished registration to the next run, which skips the
  // tools when the entry is unchanged.
  EXPECT_FALSE(std::filesystem::exists(entry_path));

  tools.set_failing("xdg-mime", false);
  ASSERT_TRUE(registration_in(home).run());
  EXPECT_NE(tools.take_calls().find("update-desktop-database"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(entry_path));
}

}  // namespace
}  // namespace velorn::framework
