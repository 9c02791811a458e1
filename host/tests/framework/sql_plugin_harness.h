#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_result.h"
#include "fake_app.h"
#include "framework/plugins/sql.h"

namespace velorn::testing {

// All test databases live under one temporary XDG configuration directory, set before anything
// asks GLib for it (GLib keeps its first answer for the life of the process) and removed at exit.
class TestConfigHome {
 public:
  static void ensure() { static TestConfigHome home; }

 private:
  TestConfigHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velorn-sql-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  }
  ~TestConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::filesystem::path path_;
};

// A SQL plugin in an application of its own, whose configuration directory (named by a fresh
// application identifier) does not exist until a database is loaded.
class SqlPluginHarness {
 public:
  using Migrations = std::map<std::string, std::vector<framework::SqlMigration>>;

  explicit SqlPluginHarness(Migrations migrations = {}) : app_(make_context()) { restart(std::move(migrations)); }
  ~SqlPluginHarness() {
    plugin_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(config_dir(), ignored);
  }

  // A new plugin over the same files, as in the next run of the program.
  void restart(Migrations migrations) {
    plugin_.reset();
    plugin_ = std::make_unique<framework::SqlPlugin>(std::move(migrations));
  }

  // Makes a call without waiting for its answer.
  CallResult start(const std::string& command, Json args) {
    CallResult result;
    const bool handled = plugin_->invoke(app_, framework::Invocation{command, std::move(args), result.responder(), "main"});
    if (!handled) throw std::runtime_error("command not handled: " + command);
    return result;
  }

  framework::Outcome call(const std::string& command, Json args) { return start(command, std::move(args)).wait(); }

  // The answer of a call that must succeed, parsed.
  Json ok(const std::string& command, Json args) {
    auto outcome = call(command, std::move(args));
    EXPECT_TRUE(outcome.ok()) << command << " failed: " << outcome.error_message();
    return outcome.ok() ? Json::parse(outcome.json_text()) : Json();
  }

  // The error text of a call that must fail.
  std::string error(const std::string& command, Json args) {
    auto outcome = call(command, std::move(args));
    EXPECT_FALSE(outcome.ok()) << command << " answered " << outcome.json_text();
    return outcome.ok() ? std::string() : outcome.error_message();
  }

  Json select(const std::string& db, const std::string& query, Json values = Json::array()) {
    return ok("select", {{"db", db}, {"query", query}, {"values", std::move(values)}});
  }
  Json execute(const std::string& db, const std::string& query, Json values = Json::array()) {
    return ok("execute", {{"db", db}, {"query", query}, {"values", std::move(values)}});
  }

  std::filesystem::path config_dir() const { return app_.config_dir(); }

 private:
  static framework::Context make_context() {
    TestConfigHome::ensure();
    static std::atomic<int> counter{0};
    framework::Context context;
    context.identifier = "com.velornlabs.velorn.test.sql-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    return context;
  }

  FakeApp app_;
  std::unique_ptr<framework::SqlPlugin> plugin_;
};

}  // namespace velorn::testing
