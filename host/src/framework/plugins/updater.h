#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "framework/plugin.h"

namespace velorn::framework {

struct UpdaterOptions {
  // The program file an update replaces; empty means the running program.
  std::filesystem::path installed_program;
  // The manifest's platform key to install from; empty means this build's own, e.g. "linux-x86_64".
  std::string target;
};

// Signed self-update, configured by the "updater" plugin settings (manifest endpoints and the
// update-signing public key). `check` reads the manifest and offers a newer version;
// `download_and_install` downloads it with progress events on the page's channel, refuses it unless
// its signature was made by the configured key, and puts it in the installed program's place. The
// page restarts the program afterwards.
class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options = {});
  ~UpdaterPlugin() override;

  std::string_view name() const override { return "updater"; }
  bool invoke(App& app, const Invocation& call) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velorn::framework
