#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include "call_result.h"
#include "fake_app.h"
#include "files/approved_uploads.h"
#include "http/mod.h"
#include "lib/app_info.h"
#include "lib/permissions.h"
#include "lib/secure_store.h"

#include <future>
#include <thread>

namespace velorn::lib {
namespace {

using framework::Invocation;
using framework::Outcome;

// Dialogs nobody answers: the commands under test here never open one.
class NoDialogs : public files::FileDialogs {
 public:
  files::DialogChoice choose_save_path(const files::SaveDialogRequest&, framework::Window*) override {
    return std::nullopt;
  }
  files::DialogChoice choose_file_to_open(framework::Window*) override { return std::nullopt; }
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    framework::Context context;
    context.identifier = "com.velornlabs.velorn.test";
    context.version = "0.11.4";
    app = std::make_unique<testing::FakeApp>(std::move(context));
  }

  void manage_all() {
    app->state().manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{true}));
    app->state().manage(http::make_in_flight());
  }

  // Dispatches and answers {handled, outcome}.
  std::pair<bool, std::optional<Outcome>> dispatch(const std::string& command, Json args) {
    testing::CallResult result;
    const bool handled = invoke_handler(*app, Invocation{command, std::move(args), result.responder(), "main"}, dialogs);
    if (!handled) return {false, std::nullopt};
    return {true, result.wait()};
  }

  std::unique_ptr<testing::FakeApp> app;
  NoDialogs dialogs;
};

TEST_F(DispatcherTest, LeavesUnknownAndWrongCaseNamesUnhandled) {
  manage_all();
  for (const char* name : {"App_info", "APP_INFO", "app-info", "appinfo", "", "plugin:window|show", "http_send "}) {
    EXPECT_FALSE(dispatch(name, Json::object()).first) << name;
  }
}

// The whole road of a call past the permission table, as the page makes it.
TEST(CommandRouting, UnknownNamesAreNotFoundBeforeThePermissionTableIsAsked) {
  framework::Context context;
  context.version = "0.11.4";
  context.acl = permission_table();
  testing::FakeApp app(std::move(context));
  app.state().manage(std::make_shared<UpdatesEnabled>(UpdatesEnabled{false}));
  std::vector<std::unique_ptr<framework::Plugin>> no_plugins;
  framework::CommandRouter router(no_plugins, make_invoke_handler(std::make_shared<NoDialogs>()));
  struct Case {
    const char* command;
    const char* window;
    const char* error;  // null: answered by the command
  };
  const Case cases[] = {
      {"App_info", "main", "Command App_info not found"},
      {"APP_INFO", "main", "Command APP_INFO not found"},
      {"app_info ", "main", "Command app_info  not found"},
      {"no_such_command", "other", "Command no_such_command not found"},
      {"app_info", "other", "Command app_info not allowed by ACL"},
      {"plugin:sql|close", "main", "Command plugin:sql|close not allowed by ACL"},
      {"app_info", "main", nullptr},
  };
  for (const auto& c : cases) {
    testing::CallResult result;
    router.route(app, Invocation{c.command, Json::object(), result.responder(), c.window});
    Outcome outcome = result.wait();
    if (c.error) {
      ASSERT_FALSE(outcome.ok()) << c.command;
      EXPECT_EQ(outcome.error_message(), c.error);
    } else {
      ASSERT_TRUE(outcome.ok()) << c.command << ": " << outcome.error_message();
      EXPECT_EQ(Json::parse(outcome.json_text())["version"], "0.11.4");
    }
  }
}

// A keyring call can wait for as long as an unlock prompt stays open: the thread that dispatched it
// (the main loop, which draws the window) is never the one that waits.
TEST_F(DispatcherTest, AnswersTheSecureStoreCommandsFromTheirQueueNotTheDispatchingThread) {
  manage_all();
  app->state().manage(std::make_shared<SecureStoreQueue>());
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"secure_store_get", Json{{"key", "vn.test.unused"}}},
           {"secure_store_set", Json{{"key", "vn.test.unused"}, {"value", "x"}}},
           {"secure_store_delete", Json{{"key", "vn.test.unused"}}}}) {
    auto answered_on = std::make_shared<std::promise<std::thread::id>>();
    auto answer = answered_on->get_future();
    framework::Responder responder([answered_on](Outcome) { answered_on->set_value(std::this_thread::get_id()); });
    ASSERT_TRUE(invoke_handler(*app, Invocation{command, args, responder, "main"}, dialogs)) << command;
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << command;
    EXPECT_NE(answer.get(), std::this_thread::get_id()) << command;
  }
}

// The page's first read of a key read ahead is answered from that read; a write through the
// dispatcher before it drops the read-ahead, so the read finds what was written, not what was read.
TEST_F(DispatcherTest, AnswersAReadFromItsReadAheadUnlessTheKeyWasWrittenFirst) {
  manage_all();
  auto queue = std::make_shared<SecureStoreQueue>();
  app->state().manage(queue);
  queue->read_ahead("vn.test.readAhead", [] { return Outcome::value(Json("read ahead")); });
  queue->read_ahead("vn.test.writtenFirst", [] { return Outcome::value(Json("stale")); });
  auto [read_handled, read] = dispatch("secure_store_get", Json{{"key", "vn.test.readAhead"}});
  ASSERT_TRUE(read_handled);
  ASSERT_TRUE(read->ok()) << read->error_message();
  EXPECT_EQ(Json::parse(read->json_text()), "read ahead");

  auto [write_handled, written] =
      dispatch("secure_store_set", Json{{"key", "vn.test.writtenFirst"}, {"value", "fresh"}});
  ASSERT_TRUE(write_handled);
  ASSERT_TRUE(written->ok()) << written->error_message();
  auto [handled, fresh] = dispatch("secure_store_get", Json{{"key", "vn.test.writtenFirst"}});
  ASSERT_TRUE(handled);
  ASSERT_TRUE(fresh->ok()) << fresh->error_message();
  EXPECT_EQ(Json::parse(fresh->json_text()), "fresh");
  EXPECT_TRUE(dispatch("secure_store_delete", Json{{"key", "vn.test.writtenFirst"}}).second->ok());
}

TEST_F(DispatcherTest, AnswersAppInfo) {
  manage_all();
  auto [handled, outcome] = dispatch("app_info", Json::object());
  ASSERT_TRUE(handled);
  ASSERT_TRUE(outcome->ok());
  const Json info = Json::parse(outcome->json_text());
  EXPECT_EQ(info["version"], "0.11.4");
  EXPECT_EQ(info["platform"], "linux");
  EXPECT_EQ(info["deviceName"], device_name());
  EXPECT_EQ(info["updatesEnabled"], true);
}

TEST_F(DispatcherTest, RejectsMissingAndMistypedArgumentsBeforeTheBodyRuns) {
  manage_all();
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"secure_store_set", Json{{"key", "k"}},
       "invalid args `value` for command `secure_store_set`: command secure_store_set missing required key value"},
      {"secure_store_get", Json::object(),
       "invalid args `key` for command `secure_store_get`: command secure_store_get missing required key key"},
      {"secure_store_delete", Json{{"key", 7}},
       "invalid args `key` for command `secure_store_delete`: invalid type: integer `7`, expected a string"},
      {"http_cancel", Json{{"requestId", 42}},
       "invalid args `requestId` for command `http_cancel`: invalid type: integer `42`, expected a string"},
      {"http_cancel", Json{{"requestId", nullptr}},
       "invalid args `requestId` for command `http_cancel`: invalid type: null, expected a string"},
      {"files_exist", Json{{"paths", "/tmp/a"}},
       "invalid args `paths` for command `files_exist`: invalid type: string \"/tmp/a\", expected a sequence"},
      {"files_exist", Json{{"paths", Json::array({"/tmp/a", true})}},
       "invalid args `paths` for command `files_exist`: invalid type: boolean `true`, expected a string"},
      {"files_exist", Json{{"paths", Json::array({"/tmp/a"})}},
       "invalid args `rowIds` for command `files_exist`: command files_exist missing required key rowIds"},
      {"files_exist", Json{{"paths", Json::array({"/tmp/a", "/tmp/b"})}, {"rowIds", Json::array({"r"})}},
       "invalid args `rowIds` for command `files_exist`: expected one row per path"},
      {"pick_file", Json::object(),
       "invalid args `rowId` for command `pick_file`: command pick_file missing required key rowId"},
      {"carry_file_approvals", Json{{"paths", Json::array({"/tmp/a"})}, {"fromRowIds", Json::array({"r"})}, {"toRowIds", Json::array()}},
       "invalid args `paths` for command `carry_file_approvals`: expected one row to carry from and one to carry to per path"},
      {"save_text_file", Json{{"defaultName", "a.txt"}},
       "invalid args `contents` for command `save_text_file`: command save_text_file missing required key contents"},
      {"save_bytes_file", Json{{"defaultName", 1.5}, {"base64", ""}},
       "invalid args `defaultName` for command `save_bytes_file`: invalid type: floating point `1.5`, expected a "
       "string"},
      {"http_send", Json::object(),
       "invalid args `spec` for command `http_send`: command http_send missing required key spec"},
  };
  for (const auto& c : cases) {
    auto [handled, outcome] = dispatch(c.command, c.args);
    ASSERT_TRUE(handled) << c.command;
    ASSERT_FALSE(outcome->ok()) << c.command;
    EXPECT_EQ(outcome->error_message(), c.error);
  }
}

TEST_F(DispatcherTest, HttpSendReportsTheSpecReadersReason) {
  manage_all();
  auto [handled, outcome] = dispatch("http_send", Json{{"spec", "not a spec"}});
  ASSERT_TRUE(handled);
  ASSERT_FALSE(outcome->ok());
  EXPECT_TRUE(outcome->error_message().starts_with("invalid args `spec` for command `http_send`: "))
      << outcome->error_message();
}

TEST_F(DispatcherTest, NamesTheMissingStateParameter) {
  auto [handled, outcome] = dispatch("app_info", Json::object());
  ASSERT_TRUE(handled);
  ASSERT_FALSE(outcome->ok());
  EXPECT_TRUE(outcome->error_message().starts_with("state not managed for field `updates`"))
      << outcome->error_message();
  auto cancel = dispatch("http_cancel", Json{{"requestId", "r1"}});
  EXPECT_TRUE(cancel.second->error_message().starts_with("state not managed for field `state`"));
}

TEST_F(DispatcherTest, CancellingAnUnknownRequestIsANoOp) {
  manage_all();
  auto [handled, outcome] = dispatch("http_cancel", Json{{"requestId", "never-sent"}});
  ASSERT_TRUE(handled);
  ASSERT_TRUE(outcome->ok());
  EXPECT_EQ(outcome->json_text(), "null");
}

}  // namespace
}  // namespace velorn::lib
