#pragma once

#include "framework/plugin.h"

namespace velorn::framework {

// Restarting and leaving the process.
class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
