#pragma once

#include "framework/plugin.h"

namespace velorn::framework {

// Routes the page's alert and confirm through the dialog plugin, where the permission table
// decides; native file dialogs are reached only through the application's own commands.
class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::vector<std::string> page_scripts() const override;
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
