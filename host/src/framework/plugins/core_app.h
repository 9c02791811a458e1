#pragma once

#include "framework/plugin.h"

namespace velorn::framework {

// The framework's application group: the program's identity as the page may query it.
class AppGroupPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
