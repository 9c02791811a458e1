/*
 * Builds the access table that says which commands the window "main" may call and which URLs may
 * be opened. The grants are joined from three sources: the application's own command names from
 * the dispatcher, the core groups spelled out with their plugin prefix, and a fixed list of
 * further plugin commands. The URL patterns go beside the grants into the same Acl. Each call
 * builds a new table; only the list of core groups is kept between calls.
 */
#include "lib/permissions.h"

#include <string>
#include <vector>

#include "lib/dispatcher.h"

namespace velorn::lib {

namespace {

// Each grant made here carries this label, so a window with another label is named in none of
// them.
constexpr const char* kMainWindow = "main";

// Commands are held by their bare names; permission_table adds the "plugin:" prefix and the group
// name.
struct Group {
  const char* name;
  std::vector<const char*> commands;
};

// The framework's default sets of its own command groups.
const std::vector<Group>& core_default_groups() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for the loop in permission_table.
  static const std::vector<Group> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "app_framework_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",  "available_monitors", "current_monitor",  "cursor_position", "get_all_windows",
        "inner_position", "inner_size",         "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated",   "is_enabled",         "is_focused",       "is_fullscreen",   "is_maximizable",
        "is_maximized",   "is_minimizable",     "is_minimized",     "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position", "outer_size",       "primary_monitor", "scale_factor",
        "scene_identifier", "theme",            "title"}},
  };
  return groups;
}

// Plugin permissions granted beyond the core defaults.
constexpr const char* kPluginCommands[] = {
    "plugin:window|show",       "plugin:window|set_focus",     "plugin:deep-link|get_current",
    "plugin:opener|open_url",   "plugin:process|restart",      "plugin:sql|load",
    "plugin:sql|select",        "plugin:sql|execute",          "plugin:sql|execute_all",
    "plugin:updater|check",     "plugin:updater|download",     "plugin:updater|download_and_install",
    "plugin:updater|install",
};

}  // namespace

framework::Acl permission_table() {
  std::vector<framework::Acl::Grant> grants;
  // Application commands are granted without a prefix; a name added to the dispatcher's list is
  // granted here with no change to this file.
  for (const auto& command : app_command_names()) grants.push_back({command, kMainWindow});
  for (const auto& group : core_default_groups()) {
    for (const char* command : group.commands) {
      // Group "event" with command "emit_to" gives "plugin:event|emit_to", the form in which
      // kPluginCommands is already written out.
      grants.push_back({std::string("plugin:") + group.name + "|" + command, kMainWindow});
    }
  }
  for (const char* command : kPluginCommands) grants.push_back({command, kMainWindow});

  // https anywhere; plain http only to the loopback host, by name or by IPv4 address, on any port.
  std::vector<framework::UrlScopePattern> open_url_scope = {
      {"https", "*", true, false},
      {"https", "*", true, true},
      {"http", "localhost", true, true},
      {"http", "127.0.0.1", true, true},
  };
  return framework::Acl(std::move(grants), std::move(open_url_scope));
}

}  // namespace velorn::lib
