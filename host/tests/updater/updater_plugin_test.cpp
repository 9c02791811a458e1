/*
 * Drives the updater plugin from command to installed file: a check reads a manifest from a
 * loopback HTTPS service, and an install downloads the package, verifies it and puts it in the old
 * program's place. A test first sets routes on UpdateService, then calls check, and passes the rid
 * from the answer on to download_and_install. The service looks its routes up under a mutex, so a
 * test can change them between calls while the server keeps running. Outcomes are judged by the
 * answer's text, the events sent to the app and the files left in the folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "call_result.h"
#include "fake_app.h"
#include "framework/plugins/updater.h"
#include "framework/plugins/updater_transfer.h"
#include "minisign_writer.h"
#include "scoped_env.h"
#include "test_certificates.h"
#include "../files/temp_dir.h"
#include "test_server.h"

namespace velorn::framework {
namespace {

using testing::CallResult;
using testing::FakeApp;
using testing::MinisignWriter;
using testing::TestServer;

// A script that can be run, so a test can tell by its output which program is installed.
constexpr const char* kOldProgram = "#!/bin/sh\necho old\n";

// The new program: a script that says "new", padded so that the download comes in many pieces.
std::string new_program() {
  // The script exits before the padding, whose lines are comments anyway. It starts with 26 bytes
  // and grows by 29 at a time until it reaches 400,000, which makes 400,023. Each call builds the
  // same bytes, so a test can sign one copy and serve another.
  std::string program = "#!/bin/sh\necho new\nexit 0\n";
  while (program.size() < 400'000) program += "# padding of the new program\n";
  return program;
}

std::string run_program(const std::filesystem::path& path) {
  std::string output;
  // popen passes the path to the shell, so it must not contain blanks or other characters special
  // to the shell. If the start fails the output is empty, which equals neither script's output.
  FILE* pipe = popen(path.c_str(), "r");
  if (!pipe) return output;
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

// A loopback HTTPS update service: the manifest and packages at paths a test sets, whole or cut
// short.
class UpdateService {
 public:
  // The callback keeps a pointer to this object, so the service has to stay where it was built.
  UpdateService()
      : server_([this](const testing::ReceivedRequest& request, testing::Connection& connection) { reply(request, connection); },
                testing::test_certificates().server) {}

  void serve(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier route at the same path, which lets a table of cases reuse one address.
    routes_[path] = Route{status, std::move(body), 0, {}};
  }
  // Announces the whole length but sends only the first `sent` bytes, then closes.
  void serve_truncated(const std::string& path, std::string body, std::size_t sent) {
    std::lock_guard lock(mutex_);
    // sent has to be above 0, because a Route with 0 there is answered in full.
    routes_[path] = Route{200, std::move(body), sent, {}};
  }
  void serve_redirect(const std::string& path, std::string location) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{302, {}, 0, std::move(location)};
  }
  void serve_manifest(const std::string& version, const std::string& platform, const std::string& package_path,
                      const std::string& signature) {
    // A package path that starts with "http" goes into the manifest as it is, so a test can point
    // at another host. Anything else, such as "/velorn", is a path on this service and gets its
    // address in front.
    Json manifest = {{"version", version},
                     {"notes", "Faster sync"},
                     {"pub_date", "2026-12-01T10:00:00Z"},
                     {"platforms", {{platform, {{"url", package_path.starts_with("http") ? package_path : url(package_path)}, {"signature", signature}}}}}};
    // This is the path that context_with configures as the endpoint, so the latest manifest served
    // is the one the next check reads.
    serve("/updates/latest.json", 200, manifest.dump());
  }
  std::string url(const std::string& path) const { return server_.url(path); }

 private:
  // With truncated_at at 0 the whole body is sent. A location that isn't empty adds the header of
  // a redirect.
  struct Route {
    int status;
    std::string body;
    std::size_t truncated_at;
    std::string location = {};
  };

  void reply(const testing::ReceivedRequest& request, testing::Connection& connection) {
    // The answer for a path that no test has set.
    Route route{404, "not found", 0, {}};
    {
      // Held just long enough to copy the route. The reply is written without the lock, so a slow
      // transfer does not block a test that sets another route.
      std::lock_guard lock(mutex_);
      if (auto found = routes_.find(request.target); found != routes_.end()) route = found->second;
    }
    if (route.truncated_at > 0) {
      // Announces the full size although less follows. Closing the connection is what tells the
      // client that the rest will not come; otherwise it would wait for it.
      std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(route.body.size()) + "\r\n\r\n";
      connection.write(head + route.body.substr(0, route.truncated_at));
      connection.close_after_reply();
      return;
    }
    testing::HeaderPairs headers;
    if (!route.location.empty()) headers.push_back({"Location", route.location});
    connection.write(testing::http_response(route.status, route.status == 200 ? "OK" : "Other", headers, route.body));
  }

  // The server is declared last, so the mutex and the routes exist before its callback can run,
  // and it is destroyed first, while they are still there.
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  TestServer server_;
};

class UpdaterPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installed_ = dir_ / "velorn";
    testing::write_file(installed_, kOldProgram);
    std::filesystem::permissions(installed_, std::filesystem::perms(0755));
    // The updater trusts the system's roots; the test CA is made the system's by SSL_CERT_FILE.
    env_.set("SSL_CERT_FILE", testing::test_certificates().ca_certificate_file);
    // A folder of certificates set in the surrounding environment could bring in other roots.
    env_.unset("SSL_CERT_DIR");
    app_ = std::make_unique<FakeApp>(context_with(signer_.configured_public_key()));
    // The program's path and the platform are passed in, so an install replaces the script in the
    // temporary folder and the manifest key does not depend on the machine.
    plugin_ = std::make_unique<UpdaterPlugin>(UpdaterOptions{installed_, "linux-x86_64"});
  }
  Context context_with(const std::string& pubkey) {
    Context context;
    // The running version that every offer is compared with: 0.12.0 is newer, 0.11.3 is not.
    context.version = "0.11.4";
    context.plugins = {{"updater", {{"endpoints", Json::array({service_.url("/updates/latest.json")})}, {"pubkey", pubkey}}}};
    return context;
  }

  Outcome call(const std::string& command, Json args = Json::object()) {
    CallResult result;
    // The outcome comes through the responder, and the call waits for it. invoke itself must
    // return true even for a command that ends in an error.
    EXPECT_TRUE(plugin_->invoke(*app_, Invocation{command, std::move(args), result.responder(), "main"}));
    return result.wait();
  }

  // The answer of a check that must find an update.
  Json check_finds() {
    auto outcome = call("check");
    // The ASSERT macros need a function that returns void, so a failed check is recorded here and
    // a null Json is returned.
    EXPECT_TRUE(outcome.ok()) << outcome.error_message();
    return outcome.ok() ? Json::parse(outcome.json_text()) : Json();
  }

  // A signature whose trusted comment names `version`, as releases are signed.
  std::string release_signature(std::string_view program, const std::string& version = "0.12.0",
                                const MinisignWriter* signer = nullptr) {
    MinisignWriter::Options options;
    // The install compares this version with the manifest's, so a test that offers something other
    // than 0.12.0 has to pass its own. Without a signer the fixture's key signs, which is the one
    // the app is configured with.
    options.trusted_comment = "timestamp:1765843200\tversion:" + version + "\tfile:velorn";
    return (signer ? *signer : signer_).sign(program, options);
  }

  Outcome install(const Json& found) {
    // The rid ties the install to the update that the check found, and onEvent names the channel
    // on which its events arrive.
    return call("download_and_install", {{"rid", found.value("rid", Json())}, {"onEvent", "velorn://channel/7"}});
  }

  // What the folder of the installed program holds, by name.
  std::vector<std::string> folder() const {
    // Looking at the whole folder shows a staged file left behind, which would be a second name
    // beside "velorn".
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    return names;
  }

  // Members are destroyed in reverse order: the plugin goes first, while the app and the service
  // it was used with still exist, and the environment last.
  testing::ScopedEnv env_;
  UpdateService service_;
  MinisignWriter signer_;
  testing::TempDir dir_;
  std::filesystem::path installed_;
  std::unique_ptr<FakeApp> app_;
  std::unique_ptr<UpdaterPlugin> plugin_;
};

TEST_F(UpdaterPluginTest, OffersANewerVersionWithItsNotesAndDate) {
  // Nothing is served at the package's path and the signature's comment names no version, yet the
  // check succeeds: it reads the manifest, and the package and its signature are judged at
  // install.
  service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn-0.12.0", signer_.sign(new_program()));
  Json found = check_finds();
  EXPECT_TRUE(found["rid"].is_number_integer());
  EXPECT_EQ(found["version"], "0.12.0");
  EXPECT_EQ(found["currentVersion"], "0.11.4");
  EXPECT_EQ(found["notes"], "Faster sync");
  EXPECT_EQ(found["date"], "2026-12-01T10:00:00Z");
}

TEST_F(UpdaterPluginTest, FindsNothingWhenTheServiceOffersNoNewerVersion) {
  // The same version, an older one, and a pre-release of the running one, which ranks below it.
  // Having nothing to offer is a success with the answer null, not an error.
  for (const char* version : {"0.11.4", "0.11.3", "0.11.4-rc.1"}) {
    service_.serve_manifest(version, "linux-x86_64", "/velorn", signer_.sign(new_program()));
    auto outcome = call("check");
    ASSERT_TRUE(outcome.ok()) << version << ": " << outcome.error_message();
    EXPECT_EQ(outcome.json_text(), "null") << version;
  }
  // A service may also say so with status 204. Its empty body must not be parsed, as it would fail
  // as JSON.
  service_.serve("/updates/latest.json", 204, "");
  auto outcome = call("check");
  ASSERT_TRUE(outcome.ok()) << outcome.error_message();
  EXPECT_EQ(outcome.json_text(), "null");
}

TEST_F(UpdaterPluginTest, ACheckThatCannotBeAnsweredSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  };
  // The routes are set by functions because the rows share one path: set while the table is built,
  // they would leave only the last row's answer.
  const Case cases[] = {
      {"server error", [&] { service_.serve("/updates/latest.json", 500, "down"); },
       "Couldn't read the update manifest: the server answered HTTP 500"},
      {"no manifest", [&] { service_.serve("/updates/latest.json", 404, ""); },
       "Couldn't read the update manifest: the server answered HTTP 404"},
      {"not json", [&] { service_.serve("/updates/latest.json", 200, "<html>"); }, "The update manifest is not a JSON object"},
      {"no package for this platform",
       [&] { service_.serve_manifest("0.12.0", "windows-x86_64", "/velorn.exe", signer_.sign("x")); },
       "The update manifest has no package for linux-x86_64"},
      {"unsigned", [&] { service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", ""); },
       "The update for linux-x86_64 is not signed"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto outcome = call("check");
    ASSERT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(outcome.error_message(), c.error) << c.what;
  }
}

TEST_F(UpdaterPluginTest, TrustsOnlyTheSystemRootsForTheManifest) {
  service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", signer_.sign(new_program()));
  // Without this variable the test CA is no longer among the trusted roots, so the connection
  // fails before a manifest is read.
  env_.unset("SSL_CERT_FILE");
  auto outcome = call("check");
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error_message().starts_with("Couldn't read the update manifest: ")) << outcome.error_message();
  // Only the start and one word are compared, as the rest of the message is the TLS side's own
  // wording.
  EXPECT_NE(outcome.error_message().find("certificate"), std::string::npos) << outcome.error_message();
}

TEST_F(UpdaterPluginTest, InstallsASignedUpdateInThePlaceOfTheProgram) {
  const std::string program = new_program();
  service_.serve("/velorn-0.12.0", 200, program);
  service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn-0.12.0", release_signature(program));
  // Shows that the old script runs, so the change of output below is the work of the install.
  ASSERT_EQ(run_program(installed_), "old\n");

  auto outcome = install(check_finds());
  ASSERT_TRUE(outcome.ok()) << outcome.error_message();
  EXPECT_EQ(outcome.json_text(), "null");

  EXPECT_EQ(testing::read_file(installed_), program);
  // The package arrives over HTTP without any file mode, so the executable bits have to be set on
  // this side.
  EXPECT_EQ(std::filesystem::status(installed_).permissions(), std::filesystem::perms(0755));
  EXPECT_EQ(run_program(installed_), "new\n");
  EXPECT_EQ(folder(), std::vector<std::string>{"velorn"});

  // Started with the length, progress adding up to it, then Finished, all on the page's channel.
  auto events = app_->events();
  // Started, at least one Progress, and Finished. The loop below tells them apart by position and
  // relies on this.
  ASSERT_GE(events.size(), 3u);
  std::uint64_t downloaded = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].first, "velorn://channel/7");
    const Json& payload = events[i].second;
    if (i == 0) {
      EXPECT_EQ(payload, Json({{"event", "Started"}, {"data", {{"contentLength", program.size()}}}}));
    } else if (i + 1 == events.size()) {
      EXPECT_EQ(payload, Json({{"event", "Finished"}}));
    } else {
      ASSERT_EQ(payload["event"], "Progress");
      // How the transfer is cut into chunks is not fixed, so the test pins their sum and not their
      // number.
      downloaded += payload["data"]["chunkLength"].get<std::uint64_t>();
    }
  }
  EXPECT_EQ(downloaded, program.size());
}

TEST_F(UpdaterPluginTest, RefusesABadDownloadAndLeavesTheProgramAsItWas) {
  const std::string program = new_program();
  MinisignWriter stranger;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  };
  // Each row offers 0.12.0 with an entry for this platform, so the check succeeds and the refusal
  // has to come from the install.
  const Case cases[] = {
      {"tampered package",
       [&] {
         service_.serve("/velorn", 200, program + "echo injected\n");
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program));
       },
       "The update's signature does not match the downloaded package"},
      {"signed by another key",
       [&] {
         service_.serve("/velorn", 200, program);
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program, "0.12.0", &stranger));
       },
       "The update was signed with another key than this build trusts"},
      {"truncated download",
       [&] {
         // Sends 200,011 of the announced 400,023 bytes. The expected message ends in libcurl's
         // own text for a transfer that stopped short, so the signature is not what reports this
         // case.
         service_.serve_truncated("/velorn", program, program.size() / 2);
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program));
       },
       "Couldn't download the update: Transferred a partial file"},
      {"missing package",
       [&] {
         service_.serve("/velorn", 404, "gone");
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program));
       },
       "Couldn't download the update: the server answered HTTP 404"},
      {"garbled signature",
       [&] {
         service_.serve("/velorn", 200, program);
         // The check accepts this, since it asks only that the signature is not empty; the install
         // is what parses it.
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", "bm90IGEgc2lnbmF0dXJl");
       },
       "The update's signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto outcome = install(check_finds());
    ASSERT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(outcome.error_message(), c.error) << c.what;
    EXPECT_EQ(testing::read_file(installed_), kOldProgram) << c.what;
    EXPECT_EQ(run_program(installed_), "old\n") << c.what;
    // The refused download must not stay behind beside the program.
    EXPECT_EQ(folder(), std::vector<std::string>{"velorn"}) << c.what;
  }
}

TEST_F(UpdaterPluginTest, InstallsOnlyTheVersionThatTheSignatureNames) {
  const std::string program = new_program();
  MinisignWriter::Options comment;
  struct Case {
    const char* what;
    std::string manifest_version;
    std::string trusted_comment;
    std::string error;
  };
  // In each row the configured key signs the very bytes that are served, so both signatures verify
  // and the version field is the sole ground for refusal. Without this comparison an old but
  // genuine package could be offered under a higher number, as in the first row. The value is
  // compared whole, so 0.12.0-rc.1 does not pass for 0.12.0, and two fields are refused although
  // one of them matches.
  const Case cases[] = {
      {"an old signed package offered as a new version", "99.0.0", "timestamp:1765843200\tversion:0.10.0\tfile:velorn",
       "The update's signature is for version 0.10.0, not for 99.0.0"},
      {"the running version signed again", "0.12.0", "timestamp:1765843200\tversion:0.11.4\tfile:velorn",
       "The update's signature is for version 0.11.4, not for 0.12.0"},
      {"a signature that names no version", "0.12.0", "timestamp:1765843200\tfile:velorn",
       "The update's signed comment names no version"},
      {"a version field left empty", "0.12.0", "version: file:velorn", "The update's signed comment names no version"},
      {"two versions", "0.12.0", "version:0.12.0 version:0.10.0", "The update's signed comment names more than one version"},
      {"a version that merely starts alike", "0.12.0", "version:0.12.0-rc.1 file:velorn",
       "The update's signature is for version 0.12.0-rc.1, not for 0.12.0"},
  };
  for (const auto& c : cases) {
    comment.trusted_comment = c.trusted_comment;
    service_.serve("/velorn", 200, program);
    service_.serve_manifest(c.manifest_version, "linux-x86_64", "/velorn", signer_.sign(program, comment));
    auto outcome = install(check_finds());
    ASSERT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(outcome.error_message(), c.error) << c.what;
    EXPECT_EQ(testing::read_file(installed_), kOldProgram) << c.what;
    EXPECT_EQ(folder(), std::vector<std::string>{"velorn"}) << c.what;
  }
  // Blanks and tabs both separate the fields.
  comment.trusted_comment = "version:0.12.0 file:velorn";
  // The package route from the last row is still in place, so only the comment differs from the
  // refused installs.
  service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", signer_.sign(program, comment));
  auto outcome = install(check_finds());
  ASSERT_TRUE(outcome.ok()) << outcome.error_message();
  EXPECT_EQ(testing::read_file(installed_), program);
}

TEST_F(UpdaterPluginTest, FetchesOnlyOverHttpsOrFromThisComputer) {
  const std::string program = new_program();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;
  };
  // The signatures are good throughout, so only the address can be at fault. Each step of a
  // download is checked, not just the first: in the redirect rows the address in the manifest is
  // https and the next one is refused. localhost is refused as well, since a name has to be
  // resolved before anyone knows where it leads.
  const Case cases[] = {
      {"a package over plain http",
       [&] { service_.serve_manifest("0.12.0", "linux-x86_64", "http://updates.example.com/velorn", release_signature(program)); },
       "Couldn't download the update: refused http://updates.example.com/velorn: updates travel over https, or plain "
       "http to this computer only"},
      {"a redirect from https to plain http",
       [&] {
         service_.serve_redirect("/velorn", "http://10.0.0.1/velorn");
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program));
       },
       "Couldn't download the update: refused http://10.0.0.1/velorn: updates travel over https, or plain http to "
       "this computer only"},
      {"a redirect to a name that only resolves to this computer",
       [&] {
         service_.serve_redirect("/velorn", "http://localhost/velorn");
         service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program));
       },
       "Couldn't download the update: refused http://localhost/velorn: updates travel over https, or plain http to "
       "this computer only"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto outcome = install(check_finds());
    ASSERT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(outcome.error_message(), c.error) << c.what;
    EXPECT_EQ(testing::read_file(installed_), kOldProgram) << c.what;
  }

  // A redirect to another https address is followed.
  service_.serve("/velorn-0.12.0", 200, program);
  // Shows that the refusals above concern where a redirect leads and not redirects as such.
  service_.serve_redirect("/velorn", service_.url("/velorn-0.12.0"));
  service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", release_signature(program));
  auto outcome = install(check_finds());
  ASSERT_TRUE(outcome.ok()) << outcome.error_message();
  EXPECT_EQ(testing::read_file(installed_), program);

  // The manifest itself: plain http to another computer is refused before anything is sent.
  Context context = context_with(signer_.configured_public_key());
  context.plugins["updater"]["endpoints"] = Json::array({"http://updates.example.com/latest.json"});
  // The plugin stays the same: it takes the endpoints from the app handed to invoke, so a new app
  // is enough to change them.
  app_ = std::make_unique<FakeApp>(context);
  auto checked = call("check");
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error_message(),
            "Couldn't read the update manifest: refused http://updates.example.com/latest.json: updates travel over "
            "https, or plain http to this computer only");
}

TEST(UpdateAddresses, HttpsAnywhereAndPlainHttpOnlyToLoopbackAddresses) {
  for (const char* allowed : {"https://updates.example.com/latest.json", "https://127.0.0.1:4000/x", "http://127.0.0.1:4137/x",
                              "http://127.9.8.7/x", "http://[::1]:4000/x", "HTTP://127.0.0.1/x"})
    EXPECT_TRUE(update_address_allowed(allowed)) << allowed;
  // The host has to be a loopback address as a whole, so 127.0.0.1.example.com is refused although
  // it starts like one. A loopback host does not help another scheme such as ftp, and a text that
  // isn't an address is refused too.
  for (const char* refused : {"http://updates.example.com/latest.json", "http://localhost:4000/x", "http://10.0.0.1/x",
                              "http://127.0.0.1.example.com/x", "http://[::2]/x", "ftp://127.0.0.1/x", "file:///etc/passwd",
                              "not a url", ""})
    EXPECT_FALSE(update_address_allowed(refused)) << refused;
}

TEST_F(UpdaterPluginTest, RefusesEverythingWhenTheBuildsKeyIsNotAMinisignKey) {
  // The check below still finds the update with this key configured; the key is what makes the
  // install fail.
  app_ = std::make_unique<FakeApp>(context_with("bm90IGEga2V5"));
  const std::string program = new_program();
  service_.serve("/velorn", 200, program);
  service_.serve_manifest("0.12.0", "linux-x86_64", "/velorn", signer_.sign(program));
  auto outcome = install(check_finds());
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error_message(), "The update-signing key of this build is not a minisign public key");
  EXPECT_EQ(testing::read_file(installed_), kOldProgram);
}

TEST_F(UpdaterPluginTest, InstallsOnlyAnUpdateThatACheckFound) {
  // No check has run in this test, so there is no update that a rid could refer to.
  auto outcome = call("download_and_install", {{"rid", 41}, {"onEvent", "velorn://channel/1"}});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error_message(), "No update was found to install; check for updates first");
  auto missing_channel = call("download_and_install", {{"rid", 1}});
  // This call lacks onEvent, and its rid is unknown too. The test fixes only that it fails, not
  // with which message.
  EXPECT_FALSE(missing_channel.ok());
  EXPECT_EQ(testing::read_file(installed_), kOldProgram);
}

}  // namespace
}  // namespace velorn::framework
