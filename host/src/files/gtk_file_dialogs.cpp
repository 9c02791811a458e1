/*
 * Shows GTK's native open and save dialogs and turns the user's answer into a DialogChoice. Both
 * methods build a dialog and hand it to one shared helper, which blocks until the user responds,
 * reads the chosen entry and releases the dialog. Cancelling gives an empty choice, while an entry
 * without a local path gives a failure.
 */
#include <gtk/gtk.h>

#include "files/file_dialogs.h"
#include "framework/web_view_window.h"

namespace velorn::files {

namespace {

// The chosen entry as a local path; entries from remote locations have none.
DialogChoice chosen_entry(GtkFileChooser* chooser) {
  // The caller owns both this reference and the path string fetched from it, so each is released
  // here once it has been used.
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (file == nullptr) return Expected<std::filesystem::path>(Failure{"No file was chosen"});
  char* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return Expected<std::filesystem::path>(Failure{"The chosen file is not a local file"});
  std::filesystem::path result(path);
  g_free(path);
  return Expected<std::filesystem::path>(std::move(result));
}

// A null parent, another kind of window or one no longer alive gives null, and the dialog then
// opens without a parent.
GtkWindow* native_window_of(framework::Window* parent) {
  auto* window = dynamic_cast<framework::WebViewWindow*>(parent);
  return window && window->alive() ? window->gtk_window() : nullptr;
}

// Shows the dialog modal over its parent, so the window waits for it as the user does.
DialogChoice run(GtkFileChooserNative* dialog) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  DialogChoice choice;
  // The entry must be read before the dialog is released below. Any other response, such as
  // closing the dialog, leaves the choice empty.
  if (response == GTK_RESPONSE_ACCEPT) choice = chosen_entry(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  return choice;
}

class GtkFileDialogs final : public FileDialogs {
 public:
  DialogChoice choose_save_path(const SaveDialogRequest& request, framework::Window* parent) override {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, native_window_of(parent),
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The save command truncates the chosen path without asking, so replacing an existing file has
    // to be confirmed here.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    if (request.filter) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request.filter->name.c_str());
      // An extension of "txt" becomes the pattern "*.txt", which narrows the files listed but adds
      // nothing to the name typed.
      gtk_file_filter_add_pattern(filter, ("*." + request.filter->extension).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    return run(dialog);
  }

  DialogChoice choose_file_to_open(framework::Window* parent) override {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, native_window_of(parent),
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    return run(dialog);
  }
};

}  // namespace

std::unique_ptr<FileDialogs> make_gtk_file_dialogs() { return std::make_unique<GtkFileDialogs>(); }

}  // namespace velorn::files
