/*
 * Finds a newer release through the configured endpoints and installs it over the program file. A
 * check stores the package it found under a number (rid) and gives the page that number with the
 * version details; a later install call names the rid, and the package's URL and signature come
 * from the stored entry. Both jobs run as blocking tasks on the runtime and answer through the
 * call's responder. Installing goes in a fixed order: parse key and signature, download into a
 * staged file, verify it, compare versions, commit. A failure at any step returns before the
 * commit.
 */
#include "framework/plugins/updater.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "framework/app.h"
#include "framework/command_arguments.h"
#include "framework/plugins/updater_install.h"
#include "framework/plugins/updater_manifest.h"
#include "framework/plugins/updater_signature.h"
#include "framework/plugins/updater_transfer.h"

namespace velorn::framework {

namespace {

// Handed to fetch_text as the limit for one manifest: 1 << 20 is 1,048,576.
constexpr std::size_t kManifestLimit = 1 << 20;
// Progress events are gathered for this long, so a fast download does not flood the page.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct FoundUpdate {
  std::string version;
  UpdatePackage package;
};

// Returns a reference into the app's context, or to the static empty object when the settings are
// missing or not an object, so callers can look up keys without checking first.
const Json& updater_settings(const App& app) {
  static const Json kNone = Json::object();
  const Json& plugins = app.context().plugins;
  if (!plugins.is_object()) return kNone;
  auto found = plugins.find("updater");
  return found != plugins.end() && found->is_object() ? *found : kNone;
}

// Keeps the configured order, which is the order check() tries them in. Entries that are not
// strings or are empty are skipped, and a missing list gives an empty result.
std::vector<std::string> endpoints(const App& app) {
  std::vector<std::string> urls;
  const Json& settings = updater_settings(app);
  auto list = settings.find("endpoints");
  if (list == settings.end() || !list->is_array()) return urls;
  for (const auto& url : *list)
    if (url.is_string() && !url.get_ref<const std::string&>().empty()) urls.push_back(url.get<std::string>());
  return urls;
}

std::string configured_public_key(const App& app) {
  const Json& settings = updater_settings(app);
  auto key = settings.find("pubkey");
  return key != settings.end() && key->is_string() ? key->get<std::string>() : std::string();
}

// Has three outcomes: a failure, which makes check() try the next endpoint; an empty optional,
// which means the server has nothing to offer and ends the check; or the parsed manifest.
Expected<std::optional<UpdateManifest>> read_manifest(const std::string& url) {
  auto fetched = fetch_text(url, kManifestLimit);
  if (!fetched) return Failure{"Couldn't read the update manifest: " + fetched.error()};
  // "No content" is how the update service says that there is nothing to offer.
  if (fetched->status == 204) return std::optional<UpdateManifest>();
  if (fetched->status < 200 || fetched->status > 299)
    return Failure{"Couldn't read the update manifest: the server answered HTTP " + std::to_string(fetched->status)};
  auto manifest = parse_update_manifest(fetched->body);
  if (!manifest) return Failure{manifest.error()};
  return std::optional<UpdateManifest>(std::move(manifest).value());
}

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Sends the download's progress to the page's channel: Started once, Progress gathered over short
// intervals, Finished at the end.
class ProgressEvents {
 public:
  // Lives on the stack of install() and is captured by reference in the download callbacks, so it
  // must outlive the download. It has no lock of its own.
  ProgressEvents(App& app, std::string channel) : app_(app), channel_(std::move(channel)) {}

  void started(std::optional<std::uint64_t> length) {
    app_.emit(channel_, {{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    last_ = std::chrono::steady_clock::now();
  }
  // Example: with Started at 0 ms and chunks of 1000 bytes at 40, 80 and 120 ms, the first two are
  // only added up and the third sends one event with chunkLength 3000. The number is the amount
  // since the previous event, not a running total.
  void progress(std::size_t bytes) {
    pending_ += bytes;
    if (std::chrono::steady_clock::now() - last_ >= kProgressInterval) flush();
  }
  void finished() {
    // Sends what is left from the last, unfinished interval; without it the page's sum would fall
    // short of the bytes downloaded.
    flush();
    app_.emit(channel_, {{"event", "Finished"}});
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    app_.emit(channel_, {{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
    last_ = std::chrono::steady_clock::now();
  }

  App& app_;
  std::string channel_;
  std::uint64_t pending_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

// Held by shared_ptr and copied into each background task, so it stays alive if the plugin is
// destroyed while a task runs. The mutex guards `found`, `next_rid` and `installing`; `options` is
// set in the constructor, before any task exists, and is read without the lock.
struct UpdaterPlugin::State {
  UpdaterOptions options;
  std::mutex mutex;
  std::map<std::int64_t, FoundUpdate> found;
  std::int64_t next_rid = 1;
  // True from the moment an install is accepted until its task ends, so only one runs at a time.
  bool installing = false;

  Outcome check(App& app) {
    auto urls = endpoints(app);
    if (urls.empty()) return Outcome::error("No update endpoint is configured");
    auto current = parse_semantic_version(app.context().version);
    if (!current) return Outcome::error("The running version \"" + app.context().version + "\" is not a semantic version");

    // Endpoints are tried in order until one answers.
    std::string last_failure;
    // Only an endpoint that cannot be read or parsed passes the turn to the next one. An answer of
    // "nothing to offer", a version that is not newer, or a manifest without a package for this
    // target ends the check. If every endpoint fails, the last failure is reported.
    for (const auto& url : urls) {
      auto manifest = read_manifest(url);
      if (!manifest) {
        last_failure = manifest.error();
        continue;
      }
      if (!*manifest) return Outcome::null();
      const UpdateManifest& offered = **manifest;
      // An equal version counts as no update: running 1.4.0 and offered 1.4.0 compares as 0 and
      // answers null.
      if (compare_semantic_versions(*parse_semantic_version(offered.version), *current) <= 0) return Outcome::null();
      auto package = package_for_target(offered, options.target);
      if (!package) return Outcome::error(package.error());

      std::int64_t rid = 0;
      {
        // Checks can overlap on different workers, so the number is taken and the entry stored
        // under one lock. Entries are not removed, so a failed install can be tried again with the
        // same rid.
        std::lock_guard lock(mutex);
        rid = next_rid++;
        found[rid] = FoundUpdate{offered.version, std::move(package).value()};
      }
      return Outcome::value({{"rid", rid},
                             {"currentVersion", app.context().version},
                             {"version", offered.version},
                             {"date", optional_json(offered.pub_date)},
                             {"notes", optional_json(offered.notes)}});
    }
    return Outcome::error(last_failure);
  }

  Outcome install(App& app, const FoundUpdate& update, const std::string& channel) {
    auto key = parse_configured_public_key(configured_public_key(app));
    if (!key) return Outcome::error(key.error());
    // An unsigned or garbled signature is refused before anything is downloaded.
    auto signature = parse_update_signature(update.package.signature);
    if (!signature) return Outcome::error(signature.error());

    // The download goes into this staged file, not into the installed program. Verification below
    // reads through the same descriptor, so the file is not reopened by path in between.
    auto staged = StagedProgram::beside(options.installed_program);
    if (!staged) return Outcome::error(staged.error());

    ProgressEvents events(app, channel);
    DownloadCallbacks callbacks{[&](std::optional<std::uint64_t> length) { events.started(length); },
                                [&](std::size_t bytes) { events.progress(bytes); }};
    auto downloaded = download_to_file(update.package.url, staged->fd(), callbacks);
    if (!downloaded) return Outcome::error("Couldn't download the update: " + downloaded.error());
    // Tells the page only that all bytes have arrived. The checks below can still fail, and that
    // result reaches it through the call's answer.
    events.finished();

    auto verified = verify_file_signature(staged->fd(), *signature, *key);
    if (!verified) return Outcome::error(verified.error());
    // The manifest is not signed: the version it names counts only when the signed comment names it too,
    // or an old signed package could be offered as a new version and install a downgrade.
    auto version = signed_version(signature->trusted_comment);
    if (!version) return Outcome::error(version.error());
    // Compared as text, so both must be spelled the same. A manifest that offers 2.0.0 with a
    // package signed for 1.1.0 stops here.
    if (*version != update.version)
      return Outcome::error("The update's signature is for version " + *version + ", not for " + update.version);
    auto signed_semver = parse_semantic_version(*version);
    auto current = parse_semantic_version(app.context().version);
    // Decides on the signed version instead of the manifest's, and refuses an equal one as well as
    // an older one. A version that cannot be parsed is refused too, since its order is unknown.
    if (!signed_semver || !current || compare_semantic_versions(*signed_semver, *current) <= 0)
      return Outcome::error("The update's signed version " + *version + " is not newer than this version");
    // Comes last on purpose: nothing before it puts the staged file in place, so each early return
    // above leaves the update uninstalled.
    auto committed = staged->commit();
    if (!committed) return Outcome::error(committed.error());
    return Outcome::null();
  }
};

// Fills in the defaults before the options are moved into the state, so later code can rely on
// both being set by then.
UpdaterPlugin::UpdaterPlugin(UpdaterOptions options) : state_(std::make_shared<State>()) {
  if (options.installed_program.empty()) options.installed_program = running_program_path();
  if (options.target.empty()) options.target = running_target();
  state_->options = std::move(options);
}

UpdaterPlugin::~UpdaterPlugin() = default;

// Returns false only for a command it does not know, leaving the responder unanswered. The other
// paths return true and answer once, either here or from the background task. `app` is captured by
// reference and must outlive those tasks.
bool UpdaterPlugin::invoke(App& app, const Invocation& call) {
  if (call.command == "check") {
    app.runtime().spawn_blocking([state = state_, &app, responder = call.responder] { responder.resolve(state->check(app)); });
    return true;
  }
  if (call.command != "download_and_install") return false;

  CommandArguments args(call.command, call.args);
  auto channel = args.string("onEvent");
  if (!channel) {
    call.responder.resolve(Outcome::error(channel.error()));
    return true;
  }
  auto rid = call.args.find("rid");
  // Copied out under the lock so that the long install runs without holding it. A rid that is
  // missing, not an integer or unknown leaves this empty.
  std::optional<FoundUpdate> update;
  {
    std::lock_guard lock(state_->mutex);
    if (rid != call.args.end() && rid->is_number_integer()) {
      auto found = state_->found.find(rid->get<std::int64_t>());
      if (found != state_->found.end()) update = found->second;
    }
    if (update && state_->installing) {
      call.responder.resolve(Outcome::error("An update is already being installed"));
      return true;
    }
    // Tested and set under the same lock, so two calls arriving together cannot both start. It is
    // set only when an update was found, because the error return below would never clear it.
    if (update) state_->installing = true;
  }
  if (!update) {
    call.responder.resolve(Outcome::error("No update was found to install; check for updates first"));
    return true;
  }
  app.runtime().spawn_blocking(
      [state = state_, &app, responder = call.responder, update = std::move(*update), channel = std::move(channel).value()] {
        Outcome outcome = state->install(app, update, channel);
        {
          std::lock_guard lock(state->mutex);
          // Cleared before the answer goes out, so a page that retries as soon as it sees the
          // result is not told that an install is still running.
          state->installing = false;
        }
        responder.resolve(std::move(outcome));
      });
  return true;
}

}  // namespace velorn::framework
