#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_server.h"

namespace velorn::testing {
namespace {

// "/slow/<n>" sends a body of n bytes, one byte every 20 ms, and stops when the client goes away.
void slow(const ReceivedRequest& r, Connection& c) {
  int n = std::stoi(r.target.substr(6));
  if (!c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n")) return;
  for (int i = 0; i < n; ++i) {
    pause_for(20);
    if (!c.write("s")) return;
  }
}

void wait_for_requests(const TestServer& server, std::size_t count) {
  for (int i = 0; i < 500 && server.request_count() < count; ++i) pause_for(10);
  ASSERT_EQ(server.request_count(), count);
}

const Json kCancelled = {{"ok", false}, {"error", {{"kind", "cancelled"}, {"message", "Request cancelled"}}}};

TEST(EngineCancel, EndsASlowResponseWithCancelled) {
  TestServer server(slow);
  EngineHarness engine;
  Json spec = make_spec(server.url("/slow/100000"));
  auto call = engine.start(spec);
  wait_for_requests(server, 1);
  EXPECT_EQ(engine.cancel(spec["requestId"]).json_text(), "null");
  // The body would take half an hour; the answer comes as soon as the send sees the signal.
  auto outcome = call->wait(std::chrono::seconds(5));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(Json::parse(outcome.json_text()), kCancelled);
}

TEST(EngineCancel, ACancelRightAfterTheSendIsNeverLost) {
  TestServer server(slow);
  EngineHarness engine;
  // Each cancel comes straight after its send, on the same thread, before the send's task has had
  // a chance to start; unheard, the body would take minutes.
  std::vector<std::unique_ptr<CallResult>> calls;
  for (int i = 0; i < 20; ++i) {
    Json spec = make_spec(server.url("/slow/10000"));
    spec["requestId"] = "quick-cancel-" + std::to_string(i);
    calls.push_back(engine.start(spec));
    EXPECT_EQ(engine.cancel(spec["requestId"]).json_text(), "null");
  }
  for (auto& call : calls) {
    auto outcome = call->wait(std::chrono::seconds(10));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(Json::parse(outcome.json_text()), kCancelled);
  }
}

TEST(EngineCancel, UnknownAndFinishedIdsDoNothing) {
  TestServer server(slow);
  EngineHarness engine;
  EXPECT_EQ(engine.cancel("never-sent").json_text(), "null");
  Json spec = make_spec(server.url("/slow/2"));
  Json first = engine.send(spec);
  ASSERT_TRUE(first["ok"].get<bool>());
  EXPECT_EQ(engine.cancel(spec["requestId"]).json_text(), "null");
  // The id can be used again and the earlier cancel leaves no trace.
  Json again = engine.send(spec);
  EXPECT_EQ(body_of(again), "ss");
}

TEST(EngineCancel, ASecondSendUnderTheSameIdTakesTheEntry) {
  TestServer server(slow);
  EngineHarness engine;
  Json earlier = make_spec(server.url("/slow/5"));
  Json later = make_spec(server.url("/slow/100000"));
  later["requestId"] = earlier["requestId"];
  auto earlier_call = engine.start(earlier);
  wait_for_requests(server, 1);
  auto later_call = engine.start(later);
  wait_for_requests(server, 2);
  // The cancel reaches the later send only; the earlier one's handle was dropped, not cancelled.
  engine.cancel(earlier["requestId"]);
  EXPECT_EQ(Json::parse(later_call->wait(std::chrono::seconds(5)).json_text()), kCancelled);
  Json finished = Json::parse(earlier_call->wait().json_text());
  EXPECT_EQ(body_of(finished), "sssss");
}

TEST(EngineCancel, WhenTheEarlierSendEndsFirstItsRemovalLeavesTheLaterUncancellable) {
  TestServer server(slow);
  EngineHarness engine;
  Json earlier = make_spec(server.url("/slow/1"));
  Json later = make_spec(server.url("/slow/40"));
  later["requestId"] = earlier["requestId"];
  auto earlier_call = engine.start(earlier);
  wait_for_requests(server, 1);
  auto later_call = engine.start(later);
  EXPECT_TRUE(Json::parse(earlier_call->wait().json_text())["ok"].get<bool>());
  wait_for_requests(server, 2);
  engine.cancel(earlier["requestId"]);
  Json answer = Json::parse(later_call->wait().json_text());
  EXPECT_EQ(body_of(answer), std::string(40, 's'));
}

}  // namespace
}  // namespace velorn::testing
