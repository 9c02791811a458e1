/*
 * Routes commands by name to the functions that carry them out. make_invoke_handler hands the
 * framework a name test and a handler, and both rest on the one table in commands().
 * invoke_handler wraps the invocation in a Call and runs the table entry, which reads its
 * arguments, then fetches managed state, and then either answers itself or passes the responder
 * on. An entry that cannot read an argument or find its state answers with the error and stops
 * before the work starts.
 */
#include "lib/dispatcher.h"

#include <functional>
#include <map>
#include <string>

#include "files/approved_uploads.h"
#include "files/commands.h"
#include "http/mod.h"
#include "lib/app_info.h"
#include "framework/command_arguments.h"
#include "lib/secure_store.h"

namespace velorn::lib {

namespace {

using framework::App;
using framework::CommandArguments;
using framework::Invocation;
using framework::Outcome;

// What a table entry gets to work with. It holds references to the app, the invocation and the
// dialogs, so it is valid only during the call; work that may run later needs its own copies or
// shared pointers.
struct Call {
  App& app;
  const Invocation& invocation;
  files::FileDialogs& dialogs;
  CommandArguments args;

  void answer(Outcome outcome) const { invocation.responder.resolve(std::move(outcome)); }

  // The managed state of type T, or the framework's error naming the command's parameter.
  template <class T>
  std::shared_ptr<T> state(const char* field) const {
    // When this gives null the error has already been answered, so the caller must just return and
    // not answer a second time.
    auto value = app.state().try_get<T>();
    if (!value) {
      answer(Outcome::error("state not managed for field `" + std::string(field) + "` on command `" +
                            invocation.command + "`. You must call `.manage()` before using this command"));
    }
    return value;
  }
};

// Unwraps an argument or answers its error; the body runs only when every argument was read.
#define VELORN_ARG(name, expr)         \
  auto name = (expr);                  \
  if (!name) {                         \
    call.answer(Outcome::error(name.error())); \
    return;                            \
  }

using Command = std::function<void(const Call&)>;

// The table is built on the first call and is constant from then on. std::less<> allows lookups by
// string_view without making a string first.
const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> table = {
      {"app_info",
       [](const Call& call) {
         auto updates = call.state<UpdatesEnabled>("updates");
         if (!updates) return;
         call.answer(Outcome::value(app_info(call.app.context().version, device_name(), updates->value)));
       }},
      {"http_send",
       [](const Call& call) {
         VELORN_ARG(raw, call.args.value("spec"));
         // The specification is checked before any state is fetched, so a malformed one is
         // reported as an invalid "spec" argument first.
         auto spec = http::read_request_spec(*raw);
         if (!spec) {
           call.answer(Outcome::error(call.args.invalid("spec", spec.error())));
           return;
         }
         auto in_flight = call.state<http::InFlight>("state");
         if (!in_flight) return;
         auto uploads = call.state<files::ApprovedUploads>("approved");
         if (!uploads) return;
         // There is no answer here on success: the responder goes along with the request, and
         // http_send is left to use it. The state is passed as shared pointers, which keep it
         // alive for as long as they are held.
         http::http_send(call.app, in_flight, uploads, std::move(spec.value()), call.invocation.responder);
       }},
      {"http_cancel",
       [](const Call& call) {
         VELORN_ARG(request_id, call.args.string("requestId"));
         auto in_flight = call.state<http::InFlight>("state");
         if (!in_flight) return;
         // Unlike sending, cancelling is answered right here with what http_cancel returns.
         call.answer(http::http_cancel(*in_flight, *request_id));
       }},
      {"pick_file",
       [](const Call& call) {
         VELORN_ARG(row_id, call.args.string("rowId"));
         auto uploads = call.state<files::ApprovedUploads>("approved");
         if (!uploads) return;
         files::pick_file(call.app, call.dialogs, uploads, std::move(row_id.value()), call.invocation.responder);
       }},
      {"files_exist",
       [](const Call& call) {
         VELORN_ARG(paths, call.args.strings("paths"));
         VELORN_ARG(row_ids, call.args.strings("rowIds"));
         // The two lists run in parallel, with rowIds[i] belonging to paths[i], so different
         // lengths are refused before any pairing is done.
         if (row_ids->size() != paths->size()) {
           call.answer(Outcome::error(call.args.invalid("rowIds", "expected one row per path")));
           return;
         }
         auto uploads = call.state<files::ApprovedUploads>("approved");
         if (!uploads) return;
         files::files_exist(call.app, uploads, std::move(paths.value()), std::move(row_ids.value()),
                            call.invocation.responder);
       }},
      {"carry_file_approvals",
       [](const Call& call) {
         VELORN_ARG(paths, call.args.strings("paths"));
         VELORN_ARG(from, call.args.strings("fromRowIds"));
         VELORN_ARG(to, call.args.strings("toRowIds"));
         // All three lists must have the same length, because the loop below indexes them
         // together. With two paths, entry 1 joins paths[1], fromRowIds[1] and toRowIds[1].
         if (from->size() != paths->size() || to->size() != paths->size()) {
           call.answer(Outcome::error(call.args.invalid("paths", "expected one row to carry from and one to carry to per path")));
           return;
         }
         auto uploads = call.state<files::ApprovedUploads>("approved");
         if (!uploads) return;
         std::vector<files::CarriedApproval> carried;
         for (std::size_t i = 0; i < paths->size(); ++i) carried.push_back({(*paths)[i], (*from)[i], (*to)[i]});
         files::carry_file_approvals(call.app, uploads, std::move(carried), call.invocation.responder);
       }},
      {"save_text_file",
       [](const Call& call) {
         VELORN_ARG(default_name, call.args.string("defaultName"));
         VELORN_ARG(contents, call.args.string("contents"));
         files::save_text_file(call.app, call.dialogs, std::move(default_name.value()), std::move(contents.value()),
                               call.invocation.responder);
       }},
      {"save_bytes_file",
       [](const Call& call) {
         VELORN_ARG(default_name, call.args.string("defaultName"));
         VELORN_ARG(base64, call.args.string("base64"));
         // The contents are handed on still in base64; nothing is decoded at this point.
         files::save_bytes_file(call.app, call.dialogs, std::move(default_name.value()), std::move(base64.value()),
                                call.invocation.responder);
       }},
      {"secure_store_get",
       [](const Call& call) {
         VELORN_ARG(key, call.args.string("key"));
         auto queue = call.state<SecureStoreQueue>("queue");
         if (!queue) return;
         // The closure captures copies of the identifier and the key, so it does not depend on
         // this Call whenever the queue runs it. The key is also given to the queue itself, next
         // to the work.
         queue->read(*key, call.invocation.responder, [service = call.app.context().identifier, key = *key] {
           return secure_store_get(service, key);
         });
       }},
      {"secure_store_set",
       [](const Call& call) {
         VELORN_ARG(key, call.args.string("key"));
         VELORN_ARG(value, call.args.string("value"));
         auto queue = call.state<SecureStoreQueue>("queue");
         if (!queue) return;
         // The value is copied into the closure as well, for the same reason as the key.
         queue->write(*key, call.invocation.responder, [service = call.app.context().identifier, key = *key, value = *value] {
           return secure_store_set(service, key, value);
         });
       }},
      {"secure_store_delete",
       [](const Call& call) {
         VELORN_ARG(key, call.args.string("key"));
         auto queue = call.state<SecureStoreQueue>("queue");
         if (!queue) return;
         // A deletion changes the store, so it is queued as a write, like setting a value.
         queue->write(*key, call.invocation.responder, [service = call.app.context().identifier, key = *key] {
           return secure_store_delete(service, key);
         });
       }},
  };
  return table;
}

#undef VELORN_ARG

}  // namespace

// False means that the name is unknown and nothing was answered, so the caller has to deal with
// the invocation. True means only that the command was run, since a refused argument also gives
// true.
bool invoke_handler(App& app, const Invocation& call, files::FileDialogs& dialogs) {
  const auto& table = commands();
  auto command = table.find(call.command);
  if (command == table.end()) return false;
  // The Call is a temporary that ends with this statement, which is why entries must not keep
  // references to it.
  command->second(Call{app, call, dialogs, CommandArguments(call.command, call.args)});
  return true;
}

bool is_app_command(std::string_view name) { return commands().contains(name); }

// The names come out in the sorted order of the map, not in the order they are written in the
// table: app_info, carry_file_approvals, files_exist and so on.
std::vector<std::string> app_command_names() {
  std::vector<std::string> names;
  for (const auto& [name, command] : commands()) names.push_back(name);
  return names;
}

// The handler shares ownership of the dialogs, so they live at least as long as it does. They are
// dereferenced on each call without a test, so `dialogs` must not be null.
framework::CommandHandler make_invoke_handler(std::shared_ptr<files::FileDialogs> dialogs) {
  return {is_app_command, [dialogs = std::move(dialogs)](App& app, const Invocation& call) {
            return invoke_handler(app, call, *dialogs);
          }};
}

}  // namespace velorn::lib
