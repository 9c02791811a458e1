// http_send through the engine against a loopback server, beside the curl tool on the same URLs:
// 1 KB GET x1000, one 50 MB body, one 50 MB gzip body. Each row runs the engine and curl in turn a
// few times and prints the median of the pairs' engine/curl ratios beside each side's median time:
// on a machine whose load drifts, only a pair run back to back compares like with like. Every engine send uses a fresh client, so curl is asked to close each
// connection too (otherwise it would reuse one connection for the thousand GETs). The sends travel
// as the application's commands do: started on the main loop (this benchmark's thread runs it), run
// as a runtime task, answered back on the main loop. A last row sends the thousand GETs through the
// engine alone, without those hand-offs, to show what they cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr int kPairs = 7;

double elapsed_ms(const std::function<void()>& run) {
  auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Pairing {
  double engine_ms;  // medians of the runs
  double other_ms;
  double ratio;  // median of the pairs' ratios
  double lowest_ratio;
  double highest_ratio;
};

// `engine` and `other` in turn, after one warm-up run of each.
Pairing paired(const std::function<void()>& engine, const std::function<void()>& other) {
  engine();
  other();
  std::vector<double> engine_ms, other_ms, ratios;
  for (int i = 0; i < kPairs; ++i) {
    engine_ms.push_back(elapsed_ms(engine));
    other_ms.push_back(elapsed_ms(other));
    ratios.push_back(engine_ms.back() / other_ms.back());
  }
  auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  return {median(engine_ms), median(other_ms), median(ratios), *lowest, *highest};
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

// The server runs in a process of its own, as every server the application talks to does. In this
// process, each connection's thread would hand its stack back when it ends, and the TLB flush that
// goes with it would interrupt every core the engine's threads run on: a cost curl, in a process
// of its own, never pays.
class LoopbackServer {
 public:
  // Forks before this process starts any thread; the server answers until this object goes.
  explicit LoopbackServer(testing::TestServer::Handler handler) {
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) std::exit(1);
    child_ = ::fork();
    if (child_ < 0) std::exit(1);
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      {
        testing::TestServer server(std::move(handler));
        std::uint16_t port = server.port();
        if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(1);
        char byte;
        while (::read(stop[0], &byte, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    if (::read(ready[0], &port_, sizeof port_) != sizeof port_) {
      std::fprintf(stderr, "the loopback server did not start\n");
      std::exit(1);
    }
    ::close(ready[0]);
  }
  ~LoopbackServer() {
    ::close(stop_);
    ::waitpid(child_, nullptr, 0);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

 private:
  pid_t child_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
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
  const LoopbackServer server([&](const testing::ReceivedRequest& r, testing::Connection& c) {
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
    Pairing pairing;
    const char* note;
  };
  auto thousand_gets = [&] { run_curl("-H 'Connection: close' -K " + config_path); };
  Row rows[] = {
      {"1 KB GET x1000", paired([&] { for (int i = 0; i < 1000; ++i) engine_send("/1k"); }, thousand_gets), ""},
      {"50 MB body", paired([&] { engine_send("/50m"); }, [&] { run_curl(server.url("/50m")); }), ""},
      {"50 MB gzip body", paired([&] { engine_send("/50m.gz"); }, [&] { run_curl("--compressed " + server.url("/50m.gz")); }), ""},
      {"1 KB GET x1000", paired([&] { for (int i = 0; i < 1000; ++i) engine_only("/1k"); }, thousand_gets),
       "  (engine without the command hand-off)"},
  };
  std::printf("load average: %s", [] {
    std::ifstream load("/proc/loadavg");
    std::string text;
    std::getline(load, text);
    return text + "\n";
  }().c_str());
  std::printf("%-18s %12s %12s %8s %16s\n", "row", "engine ms", "curl ms", "ratio", "pairs' range");
  bool within_target = true;
  for (const auto& row : rows) {
    const Pairing& p = row.pairing;
    if (row.note[0] == '\0') within_target = within_target && p.ratio <= 1.2;
    std::printf("%-18s %12.1f %12.1f %8.2f %7.2f to %5.2f%s\n", row.name, p.engine_ms, p.other_ms, p.ratio, p.lowest_ratio,
                p.highest_ratio, row.note);
  }
  std::printf("target: engine/curl <= 1.20 on every row (median of %d pairs): %s\n", kPairs, within_target ? "met" : "not met");
  return 0;
}
