#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "framework/plugin.h"

namespace velorn::framework {

// Keeps one running instance per session: the first claims a well-known name on the session bus;
// a later launch hands its command line and working directory to it and exits with status 0.
class SingleInstancePlugin : public Plugin {
 public:
  using Callback = std::function<void(App&, std::vector<std::string> argv, std::string cwd)>;

  explicit SingleInstancePlugin(Callback callback) : callback_(std::move(callback)) {}
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }
  void initialize(App& app) override;
  void shutdown(App& app) override;
  bool invoke(App&, const Invocation&) override { return false; }

  // The bus name and object path derived from an application identifier.
  static std::string bus_name_for(const std::string& identifier);
  static std::string object_path_for(const std::string& identifier);

  static constexpr const char* kInterface = "org.SingleInstance.DBus";

 private:
  Callback callback_;
  App* app_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::string bus_name_;
};

}  // namespace velorn::framework
