/*
 * Answers the page's questions about its windows and carries out a few actions on them. A call
 * first settles which window it means, then is tried as an action and last as a query, looked up
 * by command name in a table of small GTK functions. As these call GTK directly, invoke has to run
 * on the main thread.
 */
#include "framework/plugins/core_window.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "framework/app.h"
#include "framework/plugins/core.h"
#include "framework/web_view_window.h"

namespace velorn::framework {

namespace {

using Query = std::function<Json(GtkWindow*)>;

// A window that is not yet realised has no GdkWindow and so has none of the states.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & flag);
}

Json size_of(int width, int height) { return Json{{"width", width}, {"height", height}}; }

// Built on first use and shared from then on. The entries hold no window: each gets the one in
// question as its argument and reads its state afresh.
const std::map<std::string, Query, std::less<>>& queries() {
  static const std::map<std::string, Query, std::less<>> table = {
      {"is_visible", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))); }},
      {"is_focused", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_active(w))); }},
      {"is_maximized", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_maximized(w))); }},
      {"is_minimized", [](GtkWindow* w) { return Json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); }},
      {"is_fullscreen", [](GtkWindow* w) { return Json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); }},
      {"is_always_on_top", [](GtkWindow* w) { return Json(has_state(w, GDK_WINDOW_STATE_ABOVE)); }},
      {"is_decorated", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_decorated(w))); }},
      {"is_resizable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_resizable(w))); }},
      {"is_maximizable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_resizable(w))); }},
      {"is_minimizable", [](GtkWindow*) { return Json(true); }},
      {"is_closable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_deletable(w))); }},
      {"is_enabled", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w)))); }},
      {"title", [](GtkWindow* w) { return Json(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""); }},
      {"scale_factor", [](GtkWindow* w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); }},
      {"inner_size",
       [](GtkWindow* w) {
         // GTK measures in logical pixels and the page is given device pixels: 800 by 600 at scale
         // 2 is answered as 1600 by 1200.
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
         return size_of(gtk_widget_get_allocated_width(GTK_WIDGET(w)) * scale,
                        gtk_widget_get_allocated_height(GTK_WIDGET(w)) * scale);
       }},
      {"outer_size",
       [](GtkWindow* w) {
         int width = 0, height = 0;
         gtk_window_get_size(w, &width, &height);
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
         return size_of(width * scale, height * scale);
       }},
      {"outer_position",
       [](GtkWindow* w) {
         int x = 0, y = 0;
         gtk_window_get_position(w, &x, &y);
         return Json{{"x", x}, {"y", y}};
       }},
  };
  return table;
}

}  // namespace

bool WindowPlugin::invoke(App& app, const Invocation& call) {
  // A label in the arguments wins over the calling window; one that is absent or no string falls
  // back to it. The contains test must come first, since operator[] on a const Json requires the
  // key to exist.
  const std::string label = call.args.contains("label") && call.args["label"].is_string()
                                ? call.args["label"].get<std::string>()
                                : call.window_label;
  const std::string& command = call.command;
  // Handled before the window lookup, so it is answered even when the label finds no window.
  if (command == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& config : app.context().windows) {
      // Lists configured windows, in the order of the configuration, and leaves out those that the
      // App does not find.
      if (app.find_window(config.label)) labels.push_back(config.label);
    }
    call.responder.resolve(Outcome::value(labels));
    return true;
  }
  // The cast gives null both for an unknown label and for a window of another kind. Checking
  // alive() as well keeps the code below from using the GTK window of one that has gone.
  auto window = std::dynamic_pointer_cast<WebViewWindow>(app.find_window(label));
  if (!window || !window->alive()) {
    call.responder.resolve(Outcome::error("window not found"));
    return true;
  }
  // Actions can fail, and their error text then becomes the answer; queries always answer with a
  // value.
  if (command == "show" || command == "set_focus" || command == "unminimize") {
    auto result = command == "show" ? window->show() : command == "set_focus" ? window->set_focus() : window->unminimize();
    call.responder.resolve(result ? Outcome::null() : Outcome::error(result.error()));
    return true;
  }
  const auto& table = queries();
  if (auto query = table.find(command); query != table.end()) {
    call.responder.resolve(Outcome::value(query->second(window->gtk_window())));
    return true;
  }
  call.responder.resolve(Outcome::error(unsupported_command(name(), command)));
  return true;
}

}  // namespace velorn::framework
