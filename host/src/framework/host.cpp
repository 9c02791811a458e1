#include "framework/host.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "framework/asset_scheme.h"
#include "framework/file_drop.h"
#include "framework/gl_renderer.h"
#include "framework/large_replies.h"
#include "framework/navigation_policy.h"
#include "framework/page_bridge.h"
#include "framework/page_call.h"
#include "framework/plugins/core.h"
#include "framework/plugins/opener.h"
#include "framework/private_files.h"

namespace velorn::framework {

namespace {

// Keeps a deferred reply, and the context its call came in, alive until the call is answered.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // WebKit objects are released on the main thread only; a call dropped elsewhere unanswered hands
  // its reply over.
  ~PendingReply() {
    if (on_main_thread()) {
      release(reply, context);
    } else {
      post_to_main_thread([reply = reply, context = context] { release(reply, context); });
    }
  }
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// The web process collects its garbage whenever a check of its memory finds it over its limit: held
// to a limit of 1 MB, which it is always over, it collects at every check, one each interval given.
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data_manager, std::optional<std::chrono::milliseconds> collect_every) {
  if (!collect_every) return webkit_web_context_new_with_website_data_manager(data_manager);
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 1);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, std::chrono::duration<double>(*collect_every).count());
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, "memory-pressure-settings", settings, nullptr));
  webkit_memory_pressure_settings_free(settings);
  return context;
}

// Answers travel as JSON text and are parsed by the page. The value is built in the context WebKit
// gave the call's message: a context of the host's own is a second engine beside WebKit's, and
// after a few megabyte answers its collection broke the main thread's string table and crashed the
// host. A large answer is not built into a string at all: turning tens of megabytes into one held
// the main thread, and every key typed meanwhile, for half a second. The page is told where to
// fetch it instead, and reads it through the application's scheme a piece at a time.
Responder reply_through(WebKitScriptMessageReply* reply, JSCContext* context, LargeReplies& large_replies) {
  auto pending = std::make_shared<PendingReply>(reply, context);
  return Responder([pending, &large_replies](Outcome outcome) {
    if (outcome.ok() && outcome.json_text().size() >= LargeReplies::kThresholdBytes) {
      auto kept = large_replies.keep(std::make_shared<const Outcome>(std::move(outcome)));
      post_to_main_thread([pending, at = std::string(kLargeReplyPath) + kept.token, pieces = kept.pieces] {
        JSCValue* answer = jsc_value_new_object(pending->context, nullptr, nullptr);
        JSCValue* where = jsc_value_new_string(pending->context, at.c_str());
        JSCValue* count = jsc_value_new_number(pending->context, static_cast<double>(pieces));
        jsc_value_object_set_property(answer, "replyAt", where);
        jsc_value_object_set_property(answer, "pieces", count);
        webkit_script_message_reply_return_value(pending->reply, answer);
        g_object_unref(count);
        g_object_unref(where);
        g_object_unref(answer);
      });
      return;
    }
    auto answer = [pending, outcome = std::move(outcome)] {
      if (outcome.ok()) {
        JSCValue* text = jsc_value_new_string(pending->context, outcome.json_c_str());
        webkit_script_message_reply_return_value(pending->reply, text);
        g_object_unref(text);
      } else {
        webkit_script_message_reply_return_error_message(pending->reply, outcome.error_message().c_str());
      }
    };
    // The answer may be large: it travels to the main thread by pointer, never copied.
    auto shared = std::make_shared<decltype(answer)>(std::move(answer));
    post_to_main_thread([shared] { (*shared)(); });
  });
}

}  // namespace

Host::Host(Context context, std::vector<std::string> command_line)
    : context_(std::move(context)), decoded_assets_(context_.assets), command_line_(std::move(command_line)) {}

Host::~Host() {
  {
    std::lock_guard lock(windows_mutex_);
    windows_.clear();
  }
  if (web_context_) g_object_unref(web_context_);
}

std::shared_ptr<Window> Host::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

Plugin* Host::find_plugin(std::string_view name) {
  for (const auto& plugin : plugins) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

void Host::emit(std::string_view event, const Json& payload) {
  std::string script = event_delivery_script(event, payload);
  post_to_main_thread([this, script = std::move(script)] {
    std::lock_guard lock(windows_mutex_);
    for (const auto& window : windows_) window->evaluate(script);
  });
}

void Host::request_restart() {
  post_to_main_thread([this] {
    restart_requested_ = true;
    gtk_main_quit();
  });
}

WebKitUserContentManager* Host::make_content_manager(const std::string& label) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // One key per window, for the life of its page: the main frame stays on the application's origin.
  const std::string frame_key = new_frame_key();
  // Scripts are injected only into pages of the application's own origin, never into other frames.
  const std::string allowed = context_.page_origin() + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  auto add_script = [&](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add_script(page_bridge_script(frame_key));
  for (const auto& plugin : plugins) {
    for (const auto& source : plugin->page_scripts()) add_script(source);
  }

  const std::string handler_name(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name.c_str(), nullptr);
  struct Binding {
    Host* host;
    std::string label;
    std::string frame_key;
  };
  auto* binding = new Binding{this, label, frame_key};
  g_signal_connect_data(
      manager, ("script-message-with-reply-received::" + handler_name).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        auto* b = static_cast<Binding*>(data);
        auto window = std::static_pointer_cast<WebViewWindow>(b->host->find_window(b->label));
        b->host->on_page_message(b->label, b->frame_key, window ? window->web_view() : nullptr, message, reply);
        return TRUE;
      }),
      binding, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, G_CONNECT_DEFAULT);
  return manager;
}

void Host::on_page_message(const std::string& label, const std::string& frame_key, WebKitWebView* view, JSCValue* message,
                           WebKitScriptMessageReply* reply) {
  Responder responder = reply_through(reply, jsc_value_get_context(message), large_replies_);
  // Only the application's own pages may call the host, whatever a frame or navigation tries.
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!page || !is_same_origin(page, context_.page_origin())) {
    responder.resolve(Outcome::error("Calls are accepted only from the application's own pages"));
    return;
  }
  char* text = jsc_value_to_json(message, 0);
  std::string json_text = text ? text : "";
  g_free(text);
  // The view's address is the main frame's; the key tells whether this message came from it.
  call_reader_.take(std::move(json_text), frame_key, [this, responder, label](Expected<PageCall> call) {
    if (!call) {
      responder.resolve(Outcome::error(call.error()));
      return;
    }
    router_->route(*this, Invocation{std::move(call->command), std::move(call->args), responder, label});
  });
}

void Host::create_windows() {
  const bool software_gl = gl_renderer_is_software();
  for (const auto& config : context_.windows) {
    WebKitUserContentManager* manager = make_content_manager(config.label);
    auto window = std::make_shared<WebViewWindow>(config, context_.icon, web_context_, manager, automation, software_gl);
    g_object_unref(manager);
    g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer host) {
                       auto* self = static_cast<Host*>(host);
                       std::lock_guard lock(self->windows_mutex_);
                       bool any_alive = false;
                       for (const auto& w : self->windows_) any_alive = any_alive || w->alive();
                       if (!any_alive) gtk_main_quit();
                     }),
                     this);
    {
      std::lock_guard lock(windows_mutex_);
      windows_.push_back(window);
    }
    keep_on_origin(window->web_view(), context_.page_origin(), [this](const std::string& url) {
      Outcome opened = open_url_in_browser(context_.acl, url);
      if (!opened.ok()) g_message("%s", opened.error_message().c_str());
    });
    if (config.drag_drop) {
      take_file_drops(window->web_view(), [this](std::vector<std::string> paths) {
        runtime_.spawn_blocking([this, paths = std::move(paths)] {
          emit(kFilesDroppedEvent, dropped_files_json(read_dropped_files(paths, kDroppedFileMaxBytes, kDropMaxTotalBytes)));
        });
      });
    }
    window->load(context_.page_origin() + "/" + config.url);
  }
}

Expected<int> Host::run() {
  int argc = 0;
  if (!gtk_init_check(&argc, nullptr)) return Failure{"failed to initialise GTK: no display available"};
  begin_main_loop();
  g_set_prgname(context_.identifier.c_str());
  g_set_application_name(context_.product_name.c_str());

  add_core_plugins(plugins);
  router_ = std::make_unique<CommandRouter>(plugins, handler);
  for (const auto& plugin : plugins) plugin->initialize(*this);

  const auto data = data_dir() / "webview";
  // A folder that cannot be made private is left to WebKit, which reports what it cannot write.
  (void)keep_private(data_dir());
  (void)keep_private(data);
  const auto cache = std::filesystem::path(g_get_user_cache_dir()) / context_.identifier / "webview";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = new_web_context(data_manager, collect_garbage_every);
  g_object_unref(data_manager);
  register_asset_scheme(web_context_, context_, decoded_assets_, large_replies_);

  if (automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer host) {
                       auto* self = static_cast<Host*>(host);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, self->context_.product_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer h) -> WebKitWebView* {
                                          auto* me = static_cast<Host*>(h);
                                          std::lock_guard lock(me->windows_mutex_);
                                          for (const auto& w : me->windows_) {
                                            if (w->alive()) return w->web_view();
                                          }
                                          return nullptr;
                                        }),
                                        self);
                     }),
                     this);
  }

  create_windows();
  for (const auto& step : setup_steps) step(*this);

  gtk_main();

  // From here on nothing runs on the main loop: threads waiting for it are released, work posted to
  // it is dropped, tasks not yet started never start, and the reveal thread cannot reach the app.
  end_main_loop();
  for (const auto& step : exit_steps) step(*this);
  runtime_.drop_queued_tasks();
  lifetime()->end();
  for (const auto& plugin : plugins) plugin->shutdown(*this);
  if (restart_requested_) restart_process();
  return 0;
}

void Host::restart_process() {
  std::vector<char*> argv;
  for (auto& arg : command_line_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  // An installed update has replaced the program file while this process runs: /proc/self/exe still
  // names the old image, so the restart starts the file that is now at the program's path.
  std::string program = "/proc/self/exe";
  std::error_code error;
  std::string installed = std::filesystem::read_symlink(program, error).string();
  constexpr std::string_view kReplaced = " (deleted)";
  if (!error && installed.ends_with(kReplaced)) installed.resize(installed.size() - kReplaced.size());
  if (!error && access(installed.c_str(), X_OK) == 0) program = installed;
  execv(program.c_str(), argv.data());
  std::perror("restart failed");
}

}  // namespace velorn::framework
