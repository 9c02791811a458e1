#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/expected.h"

namespace velorn::files {

// One file-type filter of a save dialog.
struct FileTypeFilter {
  std::string name;       // e.g. "Text"
  std::string extension;  // without the dot, e.g. "txt"
};

struct SaveDialogRequest {
  std::string suggested_name;
  std::optional<FileTypeFilter> filter;
};

// What the user chose: nothing (cancelled), a local path, or an entry that is not one (the failure
// holds that conversion's message).
using DialogChoice = std::optional<Expected<std::filesystem::path>>;

// The system's file dialogs. The commands call these on the main thread, one at a time, and wait
// for the user; `parent` is the window the dialog belongs to (null when there is none).
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogChoice choose_save_path(const SaveDialogRequest& request, framework::Window* parent) = 0;
  virtual DialogChoice choose_file_to_open(framework::Window* parent) = 0;
};

// The GTK native dialogs (run on the main thread), modal over their parent window.
std::unique_ptr<FileDialogs> make_gtk_file_dialogs();

}  // namespace velorn::files
