#pragma once

#include "framework/plugin.h"

namespace velorn::framework {

// Events between pages and the host. Listeners live in the page itself, so listen and unlisten only
// acknowledge; emit delivers to every page.
class EventPlugin : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool invoke(App& app, const Invocation& call) override;
};

}  // namespace velorn::framework
