/*
 * Runs the application around one GTK main loop and carries calls between its pages and the
 * plugins. The public fields are filled in first; `run` then builds the router and the web
 * context, opens the windows and blocks until the loop quits. A page's message passes from
 * `on_page_message` through `call_reader_` to `router_`, and its answer returns through a
 * responder, by way of `large_replies_` when it is big.
 */
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/builder.h"
#include "framework/command_router.h"
#include "framework/decoded_assets.h"
#include "framework/large_replies.h"
#include "framework/page_call_reader.h"
#include "framework/web_view_window.h"

namespace velorn::framework {

// The running application on GTK and WebKitGTK.
class Host : public App {
 public:
  Host(Context context, std::vector<std::string> command_line);
  ~Host() override;

  const Context& context() const override { return context_; }
  ManagedState& state() override { return state_; }
  Runtime& runtime() override { return runtime_; }
  std::shared_ptr<Window> find_window(std::string_view label) override;
  void emit(std::string_view event, const Json& payload) override;
  Plugin* find_plugin(std::string_view name) override;
  std::vector<std::string> command_line() const override { return command_line_; }
  void request_restart() override;

  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler handler;
  std::vector<SetupStep> setup_steps;
  std::vector<ExitStep> exit_steps;
  bool automation = false;
  // Unset keeps WebKit's own memory settings; a value becomes the poll interval in seconds, so 500
  // ms is passed as 0.5.
  std::optional<std::chrono::milliseconds> collect_garbage_every;

  // Fails when GTK finds no display, otherwise gives 0 after the loop ends; a successful restart
  // never returns.
  Expected<int> run();

 private:
  void create_windows();
  WebKitUserContentManager* make_content_manager(const std::string& label);
  void on_page_message(const std::string& label, const std::string& frame_key, WebKitWebView* view, JSCValue* message,
                       WebKitScriptMessageReply* reply);
  void restart_process();

  // Must stay declared ahead of `decoded_assets_`, which is constructed from its asset table.
  Context context_;
  // Started with the host, so the first page load finds its files decompressed.
  DecodedAssets decoded_assets_;
  LargeReplies large_replies_;
  std::vector<std::string> command_line_;
  ManagedState state_;
  Runtime runtime_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<CommandRouter> router_;
  // The database plugin queues each statement on its database's own thread, whichever thread routes it.
  PageCallReader call_reader_{[](std::string_view command) { return command.starts_with("plugin:sql|"); }};
  // Guards `windows_` and is not recursive, so code holding it must not call `find_window`.
  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<WebViewWindow>> windows_;
  bool restart_requested_ = false;
};

}  // namespace velorn::framework
