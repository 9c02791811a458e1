#pragma once

#include "framework/plugin.h"

namespace velorn::framework {

// Signed self-update. Registered only when the build carries an update-signing key; the update
// download and installation are not part of this build yet.
class UpdaterPlugin : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
