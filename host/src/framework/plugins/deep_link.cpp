/*
 * Matches command lines against the configured URL schemes, keeps the latest link for the page,
 * and registers the program with the desktop as a handler of those schemes. initialize must come
 * first, because it fills the scheme list that later matching reads. A link found at start is only
 * stored until the page asks for it, while one passed to handle_cli_arguments is stored and then
 * emitted. One mutex guards the schemes and the current link; a registration holds copies, so
 * running it takes no lock.
 */
#include "framework/plugins/deep_link.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "framework/app.h"

namespace velorn::framework {

namespace {

// Quotes an argument of a desktop entry's Exec key.
std::string exec_quoted(const std::string& value) {
  // Inside double quotes these four characters need a backslash, so /opt/a$b becomes "/opt/a\$b".
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

Expected<bool> run_tool(const std::vector<std::string>& argv) {
  // The pointers borrow from argv, which outlives the synchronous call, and the list must end in a
  // null pointer. No shell is involved, so spaces in an argument need no quoting.
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    std::string message = error->message;
    g_error_free(error);
    return Failure{message};
  }
  // A tool that started but exited with a nonzero status or was killed by a signal counts as a
  // failure too.
  if (!g_spawn_check_wait_status(status, &error)) {
    std::string message = argv.front() + ": " + error->message;
    g_error_free(error);
    return Failure{message};
  }
  return true;
}

// The whole text of a small file, or nothing when it cannot be read.
std::optional<std::string> file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void DeepLinkPlugin::initialize(App& app) {
  std::vector<std::string> schemes;
  const Json& settings = app.context().plugins;
  if (auto it = settings.find("deep-link"); it != settings.end() && it->is_object()) {
    const Json& desktop = it->value("desktop", Json::object());
    for (const auto& scheme : desktop.value("schemes", Json::array())) {
      if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
    }
  }
  std::lock_guard lock(mutex_);
  schemes_ = std::move(schemes);
  // The lock is already held here, as deep_link_in reads schemes_ without locking, and the schemes
  // must be in place before the command line is matched.
  if (auto link = deep_link_in(app.command_line())) current_ = std::vector<std::string>{*link};
}

std::vector<std::string> DeepLinkPlugin::schemes() const {
  std::lock_guard lock(mutex_);
  return schemes_;
}

std::optional<std::vector<std::string>> DeepLinkPlugin::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::optional<std::string> DeepLinkPlugin::deep_link_in(const std::vector<std::string>& argv) const {
  // The first element is the program itself, so two elements mean exactly one argument.
  if (argv.size() != 2) return std::nullopt;
  const std::string& candidate = argv[1];
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(candidate.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                    &g_uri_unref);
  if (!uri) return std::nullopt;
  const std::string scheme = g_uri_get_scheme(uri.get());
  for (const auto& registered : schemes_) {
    if (g_ascii_strcasecmp(registered.c_str(), scheme.c_str()) == 0) return candidate;
  }
  return std::nullopt;
}

void DeepLinkPlugin::handle_cli_arguments(App& app, const std::vector<std::string>& argv) {
  std::optional<std::string> link;
  {
    // The lock ends before the event is emitted, because the mutex is not recursive and a listener
    // calling current() under it would deadlock. Storing comes first, so a page that reacts by
    // asking for the current link gets the new one.
    std::lock_guard lock(mutex_);
    link = deep_link_in(argv);
    if (!link) return;
    current_ = std::vector<std::string>{*link};
  }
  app.emit(kNewUrlEvent, Json::array({*link}));
}

Expected<DesktopRegistration> DeepLinkPlugin::desktop_registration(App& app) const {
  std::error_code ec;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Failure{"cannot find the program's path: " + ec.message()};
  // schemes() takes the mutex itself, so this must not be called with it held.
  return DesktopRegistration{std::filesystem::path(g_get_user_data_dir()) / "applications",
                             app.context().identifier + "-handler.desktop", app.context().product_name,
                             std::move(executable), schemes()};
}

Expected<bool> DesktopRegistration::run() const {
  std::error_code ec;
  std::filesystem::create_directories(applications_dir, ec);
  if (ec) return Failure{"cannot create " + applications_dir.string() + ": " + ec.message()};
  const auto entry_path = applications_dir / entry_name;
  for (const auto& scheme : schemes) {
    const std::string mime = "x-scheme-handler/" + scheme;
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + product_name + "\n"
                              "Exec=" + exec_quoted(executable.string()) + " %u\n"
                              "Terminal=false\n"
                              "NoDisplay=true\n"
                              "MimeType=" + mime + ";\n";
    // A missing or unreadable file gives no text, which never equals the entry, so it is written.
    if (file_text(entry_path) == entry) continue;
    {
      // The inner scope closes the file before the desktop tools read it.
      std::ofstream out(entry_path, std::ios::trunc);
      out << entry;
      if (!out) return Failure{"cannot write " + entry_path.string()};
    }
    auto done = run_tool({"xdg-mime", "default", entry_name, mime});
    if (done) done = run_tool({"update-desktop-database", applications_dir.string()});
    if (!done) {
      std::filesystem::remove(entry_path, ec);
      return done;
    }
  }
  return true;
}

bool DeepLinkPlugin::invoke(App&, const Invocation& call) {
  if (call.command != "get_current") return false;
  auto links = current();
  // Null tells the page that no link has arrived, as opposed to a list holding one.
  call.responder.resolve(links ? Outcome::value(Json(*links)) : Outcome::null());
  return true;
}

}  // namespace velorn::framework
