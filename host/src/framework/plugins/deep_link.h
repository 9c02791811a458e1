#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/expected.h"
#include "framework/plugin.h"

namespace velorn::framework {

// Deep links of the application's URL schemes: registration with the desktop, the links the
// program was started with, and later links arriving through a second launch.
class DeepLinkPlugin : public Plugin {
 public:
  static constexpr const char* kNewUrlEvent = "deep-link://new-url";

  std::string_view name() const override { return "deep-link"; }
  void initialize(App& app) override;
  bool invoke(App& app, const Invocation& call) override;

  // Takes a deep link from a command line holding exactly one argument that is a URL of a
  // registered scheme; it replaces the current links and is emitted to the page.
  void handle_cli_arguments(App& app, const std::vector<std::string>& argv);

  // Makes this program the desktop's handler of every configured scheme, stopping at the first failure.
  Expected<bool> register_all(App& app);

  std::vector<std::string> schemes() const;
  std::optional<std::vector<std::string>> current() const;

 private:
  std::optional<std::string> deep_link_in(const std::vector<std::string>& argv) const;

  mutable std::mutex mutex_;
  std::vector<std::string> schemes_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace velorn::framework
