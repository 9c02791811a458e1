#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/expected.h"
#include "framework/plugin.h"

namespace velorn::framework {

// What registering the URL schemes with the desktop needs, copied out of the application so that it
// can run on a thread of its own.
struct DesktopRegistration {
  std::filesystem::path applications_dir;  // where desktop entries go
  std::string entry_name;                   // "<identifier>-handler.desktop"
  std::string product_name;
  std::filesystem::path executable;
  std::vector<std::string> schemes;

  // Writes the desktop entry and makes it the handler of each scheme, stopping at the first
  // failure. An entry that is already on disk with the same text was registered by an earlier
  // start and is left alone, so an unchanged program runs no desktop tools at all; an entry whose
  // tools failed is removed again, so the next start tries anew.
  Expected<bool> run() const;
};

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

  // What makes this program the desktop's handler of every configured scheme.
  Expected<DesktopRegistration> desktop_registration(App& app) const;

  std::vector<std::string> schemes() const;
  std::optional<std::vector<std::string>> current() const;

 private:
  std::optional<std::string> deep_link_in(const std::vector<std::string>& argv) const;

  mutable std::mutex mutex_;
  std::vector<std::string> schemes_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace velorn::framework
