// http_send through the engine against a loopback server, beside the curl tool on the same URLs:
// 1 KB GET x1000, one 50 MB body, one 50 MB gzip body. Each row keeps the best of a few runs and
// prints engine/curl. Every engine send uses a fresh client, so curl is asked to close each
// connection too (otherwise it would reuse one connection for the thousand GETs). The sends travel
// as the application's commands do: started on the main loop (this benchmark's thread runs it), run
// as a runtime task, answered back on the main loop. A last row sends the thousand GETs through the
// engine alone, without those hand-offs, to show what they cost.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <glib.h>

#include <memory>
#include <optional>

#include "content_encoders.h"
#include "engine_harness.h"
#include "fake_app.h"
#include "framework/runtime.h"
#include "http/client.h"
#include "http/spec_reader.h"
#include "test_server.h"

using namespace velorn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

double best_ms(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

// Text-like data that compresses about as well as a JSON response does.
std::string sample_body(std::size_t size) {
  static const char* words[] = {"\"id\":", "\"name\":", "\"value\":", "true", "false", "null", "{", "}", ",",
                                "[", "]", "\"items\"", "12345", "\"velorn\"", " ", "\n"};
  std::mt19937 rng(42);
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) out += words[rng() % 16];
  out.resize(size);
  return out;
}

void run_curl(const std::string& arguments) {
  std::string command = "curl -s -S -o /dev/null " + arguments + " > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "curl failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The answer is looked at where it lies: copying 70 MB of it would be the benchmark's own cost.
void expect_ok(const framework::Outcome& outcome) {
  if (!outcome.ok() || !outcome.json_text().starts_with("{\"ok\":true")) {
    std::fprintf(stderr, "send failed: %.300s\n", outcome.ok() ? outcome.json_c_str() : outcome.error_message().c_str());
    std::exit(1);
  }
}

// `http_send` as the application calls it, with the answer posted back to the main loop.
class MainLoopCommands {
 public:
  explicit MainLoopCommands(const std::filesystem::path& data_dir)
      : uploads_(files::load_approved_uploads(data_dir)) {
    framework::begin_main_loop();
  }

  framework::Outcome send(const Json& spec) {
    std::optional<framework::Outcome> answer;
    auto read = http::read_request_spec(spec);
    if (!read) return framework::Outcome::error(read.error());
    http::http_send(app_, in_flight_, uploads_, std::move(*read), framework::Responder([&answer](framework::Outcome o) {
      auto shared = std::make_shared<framework::Outcome>(std::move(o));
      framework::post_to_main_thread([&answer, shared] { answer = std::move(*shared); });
    }));
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return std::move(*answer);
  }

 private:
  testing::FakeApp app_;
  std::shared_ptr<http::InFlight> in_flight_ = http::make_in_flight();
  std::shared_ptr<files::ApprovedUploads> uploads_;
};

}  // namespace

int main() {
  // The responses are made once, so that the server's own work is as small as it can be and the
  // rows measure the clients.
  const std::string large = sample_body(50 * 1024 * 1024);
  const std::string small_response = testing::http_response(200, "OK", {{"Content-Type", "text/plain"}}, std::string(1024, 's'));
  const std::string large_response = testing::http_response(200, "OK", {{"Content-Type", "application/json"}}, large);
  const std::string gzip_response = testing::http_response(
      200, "OK", {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, testing::gzip(large));
  testing::TestServer server([&](const testing::ReceivedRequest& r, testing::Connection& c) {
    c.write(r.target == "/1k" ? small_response : r.target == "/50m" ? large_response : gzip_response);
  });
  // For its private directory and its clearing of proxy settings.
  testing::EngineHarness engine;
  MainLoopCommands commands(engine.dir() / "data");
  auto engine_send = [&](const std::string& path) { expect_ok(commands.send(testing::make_spec(server.url(path)))); };
  auto engine_only = [&](const std::string& path) {
    auto spec = http::read_request_spec(testing::make_spec(server.url(path)));
    http::CancellationHandle never_cancelled;
    http::Transport transport;
    if (!std::holds_alternative<text::TextBuffer>(http::execute_request(*spec, never_cancelled, transport))) std::exit(1);
  };

  // One curl run for the thousand GETs, each on a connection of its own.
  std::string config_path = (engine.dir() / "urls.curlrc").string();
  {
    std::ofstream config(config_path);
    for (int i = 0; i < 1000; ++i) config << "url = \"" << server.url("/1k") << "\"\noutput = \"/dev/null\"\n";
  }

  struct Row {
    const char* name;
    double engine_ms;
    double curl_ms;
  };
  Row rows[] = {
      {"1 KB GET x1000", best_ms([&] { for (int i = 0; i < 1000; ++i) engine_send("/1k"); }),
       best_ms([&] { run_curl("-H 'Connection: close' -K " + config_path); })},
      {"50 MB body", best_ms([&] { engine_send("/50m"); }), best_ms([&] { run_curl(server.url("/50m")); })},
      {"50 MB gzip body", best_ms([&] { engine_send("/50m.gz"); }),
       best_ms([&] { run_curl("--compressed " + server.url("/50m.gz")); })},
  };
  const double engine_alone = best_ms([&] { for (int i = 0; i < 1000; ++i) engine_only("/1k"); });
  std::printf("%-18s %12s %12s %8s\n", "row", "engine ms", "curl ms", "ratio");
  bool within_target = true;
  for (const auto& row : rows) {
    double ratio = row.engine_ms / row.curl_ms;
    within_target = within_target && ratio <= 1.2;
    std::printf("%-18s %12.1f %12.1f %8.2f\n", row.name, row.engine_ms, row.curl_ms, ratio);
  }
  std::printf("target: engine/curl <= 1.20 on every row: %s\n", within_target ? "met" : "not met");
  std::printf("%-18s %12.1f %12.1f %8.2f  (engine without the command hand-off)\n", "1 KB GET x1000", engine_alone,
              rows[0].curl_ms, engine_alone / rows[0].curl_ms);
  return 0;
}
