#include "files/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>

#include "files/sanitize_file_name.h"
#include "framework/json.h"
#include "framework/runtime.h"
#include "text/base64.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace velorn::files {

namespace {

// Only the first paths of one call touch the disk, which bounds what a single call can cost.
constexpr std::size_t kMaxCheckedPaths = 200;

std::string system_error_text(int error) { return std::system_category().message(error); }

// Runs `work` on the blocking pool and answers with its outcome; a task that cannot be started or
// that throws answers with that failure's text instead of taking the process down.
void answer_from_blocking_pool(framework::App& app, framework::Responder responder,
                               std::function<framework::Outcome()> work) {
  auto task = [responder, work = std::move(work)] {
    try {
      responder.resolve(work());
    } catch (const std::exception& e) {
      responder.resolve(framework::Outcome::error(e.what()));
    }
  };
  try {
    app.runtime().spawn_blocking(std::move(task));
  } catch (const std::exception& e) {
    responder.resolve(framework::Outcome::error(e.what()));
  }
}

// Creates or truncates `path` and writes all of `bytes` (no temporary file: the user chose this
// very path). A partial write is left as it is.
Expected<bool> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{system_error_text(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return Failure{system_error_text(error)};
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return Failure{system_error_text(errno)};
  return true;
}

// Shows one dialog over the main window and waits for the user. A second dialog waits its turn: a
// dialog runs a loop of its own on the main thread, inside which the next one would otherwise open
// on top of it.
std::mutex dialog_turn;

template <class Show>
DialogChoice show_dialog(framework::App& app, Show show) {
  std::lock_guard lock(dialog_turn);
  std::shared_ptr<framework::Window> parent = app.find_window("main");
  // A dialog the quitting application never showed counts as cancelled.
  return framework::call_on_main_thread([&] { return show(parent.get()); }).value_or(DialogChoice{});
}

framework::Outcome save_through_dialog(framework::App& app, FileDialogs& dialogs, SaveDialogRequest request,
                                       std::string_view bytes) {
  DialogChoice choice =
      show_dialog(app, [&](framework::Window* parent) { return dialogs.choose_save_path(request, parent); });
  if (!choice) return framework::Outcome::value(false);
  if (!choice->ok()) return framework::Outcome::error(choice->error());
  auto written = write_whole_file(choice->value(), bytes);
  if (!written) return framework::Outcome::error("Couldn't save the file: " + written.error());
  return framework::Outcome::value(true);
}

bool is_regular_file(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void pick_file(framework::App& app, FileDialogs& dialogs, std::shared_ptr<ApprovedUploads> uploads, std::string row_id,
               framework::Responder responder) {
  answer_from_blocking_pool(app, std::move(responder), [&app, &dialogs, uploads = std::move(uploads),
                                                        row_id = std::move(row_id)] {
    DialogChoice choice =
        show_dialog(app, [&](framework::Window* parent) { return dialogs.choose_file_to_open(parent); });
    if (!choice) return framework::Outcome::null();
    if (!choice->ok()) return framework::Outcome::error(choice->error());
    const std::filesystem::path& path = choice->value();

    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
      return framework::Outcome::error("Couldn't read the file: " + system_error_text(errno));
    }
    std::string path_text = text::utf8_lossy(path.native());
    uploads->approve(path_text, row_id);

    Json picked;
    picked["path"] = path_text;
    picked["name"] = text::utf8_lossy(path.filename().native());
    picked["size"] = static_cast<std::uint64_t>(info.st_size);
    return framework::Outcome::value(picked);
  });
}

void files_exist(framework::App& app, std::shared_ptr<ApprovedUploads> uploads, std::vector<std::string> paths,
                 std::vector<std::string> row_ids, framework::Responder responder) {
  answer_from_blocking_pool(app, std::move(responder), [uploads = std::move(uploads), paths = std::move(paths),
                                                        row_ids = std::move(row_ids)] {
    std::vector<bool> exists(paths.size(), false);
    for (std::size_t i = 0; i < paths.size() && i < kMaxCheckedPaths; ++i) exists[i] = is_regular_file(paths[i]);
    // One short lock per path, so a long call never holds the list against a pick or a send.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (exists[i]) exists[i] = uploads->contains(paths[i], row_ids[i]);
    }
    Json answer = Json::array();
    for (bool e : exists) answer.push_back(e);
    return framework::Outcome::value(answer);
  });
}

void carry_file_approvals(framework::App& app, std::shared_ptr<ApprovedUploads> uploads,
                          std::vector<CarriedApproval> carried, framework::Responder responder) {
  answer_from_blocking_pool(app, std::move(responder), [uploads = std::move(uploads), carried = std::move(carried)] {
    uploads->carry(carried);
    return framework::Outcome::null();
  });
}

void save_text_file(framework::App& app, FileDialogs& dialogs, std::string default_name, std::string contents,
                    framework::Responder responder) {
  if (contents.size() > kMaxSavedFileBytes) {
    responder.resolve(framework::Outcome::error("File is too large"));
    return;
  }
  SaveDialogRequest request{sanitize_file_name(default_name), FileTypeFilter{"Text", "txt"}};
  answer_from_blocking_pool(app, std::move(responder),
                            [&app, &dialogs, request = std::move(request), contents = std::move(contents)] {
                              return save_through_dialog(app, dialogs, request, contents);
                            });
}

void save_bytes_file(framework::App& app, FileDialogs& dialogs, std::string default_name, std::string base64,
                     framework::Responder responder) {
  if (base64.size() > kMaxBase64Chars) {
    responder.resolve(framework::Outcome::error("File is too large"));
    return;
  }
  answer_from_blocking_pool(
      app, std::move(responder), [&app, &dialogs, default_name = std::move(default_name), base64 = std::move(base64)] {
        auto bytes = text::base64_decode_strict(text::trim_unicode_whitespace(base64));
        if (!bytes) return framework::Outcome::error("Invalid file data: " + bytes.error());
        if (bytes->size() > kMaxSavedFileBytes) return framework::Outcome::error("File is too large");
        return save_through_dialog(app, dialogs, SaveDialogRequest{sanitize_file_name(default_name), std::nullopt},
                                   *bytes);
      });
}

}  // namespace velorn::files
