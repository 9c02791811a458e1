#include "framework/file_drop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "text/utf8.h"

namespace velorn::framework {

namespace {

// The URI list of the drag in progress. WebKit asks the source for it when the drag enters the view,
// not at the drop, so it is kept until the drop of that same drag.
struct DropState {
  std::function<void(std::vector<std::string>)> on_drop;
  GdkDragContext* drag = nullptr;  // referenced while `paths` belong to it
  std::vector<std::string> paths;

  void forget() {
    if (drag) g_object_unref(drag);
    drag = nullptr;
    paths.clear();
  }
  ~DropState() { forget(); }
};

void on_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                      gpointer user_data) {
  auto* state = static_cast<DropState*>(user_data);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;  // another of the drag's types
  std::vector<std::string> list;
  for (gchar** uri = uris; *uri; ++uri) list.emplace_back(*uri);
  g_strfreev(uris);
  state->forget();
  state->drag = GDK_DRAG_CONTEXT(g_object_ref(drag));
  state->paths = local_regular_files(list);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer user_data) {
  auto* state = static_cast<DropState*>(user_data);
  std::vector<std::string> paths;
  if (state->drag == drag) paths = std::move(state->paths);
  state->forget();
  state->on_drop(std::move(paths));
  return FALSE;  // WebKit goes on with the drop
}

std::optional<std::string> read_bytes(const std::string& path, std::uint64_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > max_bytes) return std::nullopt;  // grew since it was measured
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::vector<std::string> local_regular_files(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    const bool local = path && (!host || std::string_view(host) == "localhost");
    std::error_code error;
    if (local && std::filesystem::is_regular_file(path, error)) paths.emplace_back(path);
    g_free(host);
    g_free(path);
  }
  return paths;
}

std::vector<DroppedFile> read_dropped_files(const std::vector<std::string>& paths, std::uint64_t max_bytes,
                                            std::uint64_t max_total_bytes) {
  std::vector<DroppedFile> files;
  std::uint64_t left = max_total_bytes;
  for (const auto& path : paths) {
    DroppedFile file;
    file.name = text::utf8_lossy(std::filesystem::path(path).filename().string());
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    file.size = error ? 0 : size;
    if (!error && size <= max_bytes) {
      file.left_out = size > left;
      // A file that grew since it was measured is read no further than what is left.
      auto bytes = file.left_out ? std::nullopt : read_bytes(path, std::min(max_bytes, left));
      if (bytes) {
        left -= bytes->size();
        file.text = text::utf8_lossy(*bytes);
      }
    }
    files.push_back(std::move(file));
  }
  return files;
}

Json dropped_files_json(const std::vector<DroppedFile>& files) {
  Json list = Json::array();
  for (const auto& file : files) {
    list.push_back({{"name", file.name},
                    {"size", file.size},
                    {"text", file.text ? Json(*file.text) : Json(nullptr)},
                    {"leftOut", file.left_out}});
  }
  return list;
}

void take_file_drops(WebKitWebView* view, std::function<void(std::vector<std::string>)> on_drop) {
  auto* state = new DropState{std::move(on_drop)};
  // Connected before WebKit's own handlers run, and the state lives as long as the view.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_object_set_data_full(G_OBJECT(view), "velorn-file-drop", state,
                         [](gpointer data) { delete static_cast<DropState*>(data); });
}

}  // namespace velorn::framework
