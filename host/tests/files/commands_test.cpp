/*
 * Runs the file commands from the test thread while a GLib main loop turns on a second thread,
 * where the dialogs are opened. A test first sets the dialog's answer, then starts a command with
 * a responder, and waits on the CallResult for JSON text or an error message. After that it looks
 * at how the dialog was asked for, which approvals exist and what lies on disk. The answer has to
 * be set before the command starts, since the dialog may open on the other thread at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "call_result.h"
#include "fake_app.h"
#include "files/commands.h"
#include "main_loop_thread.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "text/base64.h"

namespace velorn::files {
namespace {

using testing::CallResult;
using testing::cancelled;
using testing::chose;
using testing::read_file;
using testing::write_file;

// Members are built in the order declared and destroyed in reverse, so the main loop runs before
// the other members exist and stops after they are gone.
class FileCommands : public ::testing::Test {
 protected:
  // Waits for the outcome. A failure is recorded with its message and gives a null Json, so
  // nothing is parsed from a failed call.
  Json answer_of(CallResult& call) {
    auto outcome = call.wait();
    EXPECT_TRUE(outcome.ok()) << outcome.error_message();
    return outcome.ok() ? Json::parse(outcome.json_text()) : Json();
  }
  std::string failure_of(CallResult& call) {
    auto outcome = call.wait();
    EXPECT_FALSE(outcome.ok()) << outcome.json_text();
    return outcome.ok() ? "" : outcome.error_message();
  }

  testing::MainLoopThread main_loop_;
  testing::FakeApp app_;
  testing::ScriptedDialogs dialogs_;
  testing::TempDir dir_;
  // `dir_` has to be declared above, as this initializer uses it. The "data" folder does not exist
  // until a pick is stored.
  std::shared_ptr<ApprovedUploads> uploads_ = load_approved_uploads(dir_ / "data");
};

TEST_F(FileCommands, PickFileAnswersThePickedFileAndApprovesItsPathForTheRowOnly) {
  write_file(dir_ / "report 1.csv", "a,b\n1,2\n");
  // The path and the name in the answer are those of the link, while the size is that of the file
  // behind it: two lines of four bytes make 8.
  std::filesystem::create_symlink(dir_ / "report 1.csv", dir_ / "link.csv");
  dialogs_.answer(chose(dir_ / "link.csv"));
  CallResult call;
  pick_file(app_, dialogs_, uploads_, "row-1", call.responder());
  Json picked = answer_of(call);
  std::string path = (dir_ / "link.csv").string();
  EXPECT_EQ(picked.dump(), Json({{"path", path}, {"name", "link.csv"}, {"size", 8}}).dump());
  EXPECT_EQ(uploads_->entries(), (std::vector<Approval>{{path, "row-1"}}));
  EXPECT_FALSE(uploads_->contains(path, "row-2"));
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_FALSE(dialogs_.shown()[0].save);
  EXPECT_TRUE(dialogs_.shown()[0].on_main_thread);
}

// Dialogs that stay open until the test lets the next one close, running the main loop inside
// meanwhile, as the system's dialogs do.
class LingeringDialogs final : public FileDialogs {
 public:
  DialogChoice choose_save_path(const SaveDialogRequest&, framework::Window*) override { return linger(); }
  DialogChoice choose_file_to_open(framework::Window*) override { return linger(); }

  // Grants one more close. The dialog with index n leaves linger() once more than n closes have
  // been granted, so dialogs close in the order they opened.
  void close_one() { ++closable_; }
  // A count far above the number of dialogs a test opens, so that those still to come return at
  // once too.
  void close_all() { closable_ = 1'000'000; }
  int shown() const { return shown_; }
  int most_open_at_once() const { return most_open_; }

 private:
  DialogChoice linger() {
    int index = shown_++;
    int now = ++open_;
    if (now > most_open_) most_open_ = now;
    while (closable_ <= index) {
      // Runs whatever is queued on the default context while this dialog is open. A command that
      // did not wait its turn would open its dialog from inside this call and raise `open_` to 2.
      // FALSE makes the call return at once when nothing is ready, hence the short sleep.
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    --open_;
    return cancelled();
  }

  // Atomic because the test thread reads the counts and grants closes while the main loop's thread
  // is inside linger().
  std::atomic<int> shown_{0}, open_{0}, most_open_{0}, closable_{0};
};

TEST_F(FileCommands, ADialogWaitsUntilTheOneOpenHasClosed) {
  LingeringDialogs dialogs;
  // Whatever fails, no dialog is left holding the main loop.
  struct CloseAll {
    LingeringDialogs& dialogs;
    // Also runs when an ASSERT leaves the test early. Without it the loop's thread would stay in
    // linger() and the fixture's destructor would wait for it forever.
    ~CloseAll() { dialogs.close_all(); }
  } close_all{dialogs};
  CallResult pick, save, pick_again;
  pick_file(app_, dialogs, uploads_, "row-1", pick.responder());
  save_text_file(app_, dialogs, "notes.txt", "text", save.responder());
  pick_file(app_, dialogs, uploads_, "row-2", pick_again.responder());
  for (int expected_shown = 1; expected_shown <= 3; ++expected_shown) {
    // Waits up to 500 times 5 ms, about 2.5 seconds, for the next dialog to open, and goes on as
    // soon as it does.
    for (int i = 0; i < 500 && dialogs.shown() < expected_shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(dialogs.shown(), expected_shown);
    // Given time to open, the waiting dialogs still wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dialogs.shown(), expected_shown);
    dialogs.close_one();
  }
  // A cancelled pick answers null, whereas a cancelled save answers false.
  EXPECT_EQ(pick.wait().json_text(), "null");
  EXPECT_EQ(save.wait().json_text(), "false");
  EXPECT_EQ(pick_again.wait().json_text(), "null");
  EXPECT_EQ(dialogs.most_open_at_once(), 1);
}

// A window that is only a label, to see which window a dialog is given.
class LabelledWindow final : public framework::Window {
 public:
  explicit LabelledWindow(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  Expected<bool> is_visible() override { return true; }
  Expected<bool> show() override { return true; }
  Expected<bool> set_focus() override { return true; }
  Expected<bool> unminimize() override { return true; }

 private:
  std::string label_;
};

TEST_F(FileCommands, EveryDialogBelongsToTheMainWindow) {
  auto main_window = std::make_shared<LabelledWindow>("main");
  app_.set_window(main_window);
  // One answer serves all three commands, because the scripted choice stays until it is replaced.
  dialogs_.answer(cancelled());
  CallResult pick, save_text, save_bytes;
  pick_file(app_, dialogs_, uploads_, "row-1", pick.responder());
  pick.wait();
  save_text_file(app_, dialogs_, "a.txt", "a", save_text.responder());
  save_text.wait();
  save_bytes_file(app_, dialogs_, "a.bin", "YQ==", save_bytes.responder());
  save_bytes.wait();
  auto shown = dialogs_.shown();
  ASSERT_EQ(shown.size(), 3u);
  // Compared by address, so another window with the same label would not pass.
  for (const auto& dialog : shown) EXPECT_EQ(dialog.parent, main_window.get());
}

TEST_F(FileCommands, PickFileReportsAPathThatIsNotUtf8WithReplacementCharacters) {
  // 0xE9 announces a three-byte sequence, but the "." after it is no continuation byte. That one
  // byte becomes one U+FFFD and ".txt" is kept.
  auto odd = dir_ / "caf\xE9.txt";
  write_file(odd, "x");
  dialogs_.answer(chose(odd));
  CallResult call;
  pick_file(app_, dialogs_, uploads_, "row-1", call.responder());
  Json picked = answer_of(call);
  EXPECT_EQ(picked["name"], "caf\xEF\xBF\xBD.txt");
  EXPECT_EQ(picked["path"], dir_.path().string() + "/caf\xEF\xBF\xBD.txt");
  // The approval is stored under the text that was reported, not the raw bytes, because that text
  // is what the page can send back later.
  EXPECT_TRUE(uploads_->contains(picked["path"].get<std::string>(), "row-1"));
}

TEST_F(FileCommands, PickFileThatFailsOrIsCancelledApprovesNothing) {
  {
    dialogs_.answer(cancelled());
    CallResult call;
    pick_file(app_, dialogs_, uploads_, "row-1", call.responder());
    EXPECT_EQ(call.wait().json_text(), "null");
  }
  {
    // This file is never created, so the pick fails after the dialog has answered and before
    // anything is approved.
    dialogs_.answer(chose(dir_ / "vanished.txt"));
    CallResult call;
    pick_file(app_, dialogs_, uploads_, "row-1", call.responder());
    EXPECT_EQ(failure_of(call), "Couldn't read the file: No such file or directory");
  }
  {
    // A failure that comes from the dialog itself reaches the caller with its text unchanged.
    dialogs_.answer(Expected<std::filesystem::path>(Failure{"The chosen file is not a local file"}));
    CallResult call;
    pick_file(app_, dialogs_, uploads_, "row-1", call.responder());
    EXPECT_EQ(failure_of(call), "The chosen file is not a local file");
  }
  EXPECT_TRUE(uploads_->entries().empty());
  // The first stored pick creates this file, so its absence shows that nothing was written.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "approved-upload-files.json"));
}

// All 250 files start out present and approved for their own rows. Entries 3 to 7 then break one
// condition apiece, and entries 200 to 249 stay valid but lie past the limit, so they answer false
// as well.
TEST_F(FileCommands, FilesExistAnswersTrueOnlyForRegularFilesPickedForTheirRowAmongTheFirst200) {
  std::vector<std::string> paths;
  std::vector<std::string> rows;
  for (int i = 0; i < 250; ++i) {
    auto p = dir_ / ("f" + std::to_string(i));
    write_file(p, "x");
    std::string row = "row-" + std::to_string(i);
    uploads_->approve(p.string(), row);
    paths.push_back(p.string());
    rows.push_back(row);
  }
  auto folder = dir_ / "folder";
  std::filesystem::create_directory(folder);
  // Approved for the row it is asked with, so that being a folder is the sole reason for the false
  // answer. The deleted file below is approved for the same purpose.
  uploads_->approve(folder.string(), rows[3]);
  auto deleted = dir_ / "deleted";
  write_file(deleted, "x");
  uploads_->approve(deleted.string(), rows[4]);
  std::filesystem::remove(deleted);
  auto never_picked = dir_ / "never-picked";
  write_file(never_picked, "x");
  paths[3] = folder.string();
  paths[4] = deleted.string();
  paths[5] = never_picked.string();
  paths[6] = (dir_ / "./f6").string();  // same file, other text
  rows[7] = rows[8];                     // a file picked here, asked for a row it was not picked for

  CallResult call;
  files_exist(app_, uploads_, paths, rows, call.responder());
  Json answer = answer_of(call);
  // The answer has one element per path even past the limit, which keeps its positions in line
  // with the request.
  ASSERT_EQ(answer.size(), 250u);
  for (std::size_t i = 0; i < 250; ++i) {
    bool expected = i < 200 && (i < 3 || i > 7);
    EXPECT_EQ(answer[i], expected) << "path " << i;
  }
}

TEST_F(FileCommands, CarryingApprovalsGivesTheTargetRowOnlyWhatTheSourceRowHeld) {
  write_file(dir_ / "a.txt", "x");
  std::string a = (dir_ / "a.txt").string();
  uploads_->approve(a, "draft-row");
  CallResult call;
  // The second entry names a source row that never held the file, and the third a path that was
  // never picked. Just the first one adds an approval, placed after the existing one.
  carry_file_approvals(app_, uploads_,
                       {{a, "draft-row", "saved-row"}, {a, "other-row", "stolen-row"}, {"/etc/passwd", "draft-row", "saved-row"}},
                       call.responder());
  EXPECT_EQ(call.wait().json_text(), "null");
  EXPECT_EQ(uploads_->entries(), (std::vector<Approval>{{a, "draft-row"}, {a, "saved-row"}}));
  EXPECT_EQ(load_approved_uploads(dir_ / "data")->entries(), uploads_->entries());
}

TEST_F(FileCommands, FilesExistWithNoPathsAnswersAnEmptyList) {
  CallResult call;
  files_exist(app_, uploads_, {}, {}, call.responder());
  EXPECT_EQ(call.wait().json_text(), "[]");
}

TEST_F(FileCommands, SaveTextFileWritesWhereTheUserChoseWithTheTextFilter) {
  auto target = dir_ / "out.txt";
  // Longer than the new text, so leftover bytes would show if the save did not cut the file.
  write_file(target, "old content that is longer");
  dialogs_.answer(chose(target));
  CallResult call;
  save_text_file(app_, dialogs_, "My Export.velorn.json", "h\xC3\xA9llo\n", call.responder());
  EXPECT_EQ(answer_of(call), true);
  EXPECT_EQ(read_file(target), "h\xC3\xA9llo\n");
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  const auto shown = dialogs_.shown()[0];
  EXPECT_TRUE(shown.save);
  EXPECT_TRUE(shown.on_main_thread);
  // The suggested name is sanitized, which removes the space. Its .json ending stays although the
  // filter is for txt.
  EXPECT_EQ(shown.request.suggested_name, "MyExport.velorn.json");
  ASSERT_TRUE(shown.request.filter.has_value());
  EXPECT_EQ(shown.request.filter->name, "Text");
  EXPECT_EQ(shown.request.filter->extension, "txt");
}

TEST_F(FileCommands, SaveTextFileChecksTheSizeBeforeAnyDialog) {
  dialogs_.answer(cancelled());
  {
    CallResult call;
    // One byte over the limit is refused; exactly the limit, in the second block, gets as far as
    // the dialog, whose cancel gives false.
    save_text_file(app_, dialogs_, "big", std::string(kMaxSavedFileBytes + 1, 'x'), call.responder());
    EXPECT_EQ(failure_of(call), "File is too large");
    EXPECT_TRUE(dialogs_.shown().empty());
  }
  {
    CallResult call;
    save_text_file(app_, dialogs_, "", std::string(kMaxSavedFileBytes, 'x'), call.responder());
    EXPECT_EQ(answer_of(call), false);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].request.suggested_name, "file.txt");
  }
}

TEST_F(FileCommands, SaveReportsAWriteFailureWithTheSystemText) {
  // The missing folder is not created by the save, so opening the target fails and the system's
  // text is appended to the message.
  dialogs_.answer(chose(dir_ / "missing-folder" / "out.txt"));
  CallResult call;
  save_text_file(app_, dialogs_, "out.txt", "x", call.responder());
  EXPECT_EQ(failure_of(call), "Couldn't save the file: No such file or directory");
}

TEST_F(FileCommands, SaveBytesFileDecodesTrimmedBase64AndOffersNoFilter) {
  auto target = dir_ / "body.bin";
  dialogs_.answer(chose(target));
  // The length is given because the data begins with a zero byte, which would otherwise end the
  // string: three bytes and the seven of " binary" make 10.
  std::string bytes("\x00\xFF\x10 binary", 10);
  CallResult call;
  // The last three bytes are U+3000, the ideographic space, so trimming goes beyond ASCII
  // whitespace. The name loses its leading dot.
  save_bytes_file(app_, dialogs_, ".response.bin", " \n\t" + text::base64_encode(bytes) + "\r\n\xE3\x80\x80",
                  call.responder());
  EXPECT_EQ(answer_of(call), true);
  EXPECT_EQ(read_file(target), bytes);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].request.suggested_name, "response.bin");
  EXPECT_FALSE(dialogs_.shown()[0].request.filter.has_value());
}

TEST_F(FileCommands, SaveBytesFileRefusesBadOrOversizedDataWithoutADialog) {
  // A real target is offered, so a command that went on in spite of bad data would leave a file
  // behind.
  dialogs_.answer(chose(dir_ / "never-written"));
  struct Case {
    std::string base64;
    std::string failure;
  };
  const Case cases[] = {
      {"QQ", "Invalid file data: invalid padding"},
      {"QU JD", "Invalid file data: invalid symbol 0x20 at offset 2"},
      {std::string(kMaxBase64Chars + 1, 'A'), "File is too large"},
      // Valid base64 that decodes to one byte more than a saved file may hold.
      {text::base64_encode(std::string(kMaxSavedFileBytes + 1, 'x')), "File is too large"},
  };
  for (const auto& c : cases) {
    CallResult call;
    save_bytes_file(app_, dialogs_, "x.bin", c.base64, call.responder());
    EXPECT_EQ(failure_of(call), c.failure);
  }
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "never-written"));
}

TEST_F(FileCommands, CancellingASaveDialogAnswersFalseAndWritesNothing) {
  dialogs_.answer(cancelled());
  CallResult text_call, bytes_call;
  save_text_file(app_, dialogs_, "a.txt", "x", text_call.responder());
  save_bytes_file(app_, dialogs_, "b.bin", "QQ==", bytes_call.responder());
  EXPECT_EQ(answer_of(text_call), false);
  EXPECT_EQ(answer_of(bytes_call), false);
  EXPECT_EQ(dialogs_.shown().size(), 2u);
  // Saving never approves a path for upload, and neither does cancelling.
  EXPECT_TRUE(uploads_->entries().empty());
}

}  // namespace
}  // namespace velorn::files
