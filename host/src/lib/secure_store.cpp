/*
 * Keeps text values in the desktop's Secret Service through libsecret and runs the calls on
 * background threads. Get, set and delete share one path: open a session, search for the entry,
 * refuse more than one match, then act on the single item, with failures turned into an error
 * Outcome. SecureStoreQueue runs the calls for one key one after another in the order they came,
 * while different keys need not wait for each other. A read started ahead leaves its result for
 * the first later read of that key, and a write discards it. The queue's mutex guards both its
 * maps and the read-ahead records, and is not held while the store is asked.
 */
#include "lib/secure_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/expected.h"
#include "framework/json.h"
#include "text/utf8.h"

namespace velorn::lib {

namespace {

// Written as the "target" attribute of created items and asked for by the exact search; the second
// search in find_items leaves it out.
constexpr const char* kTarget = "default";
constexpr const char* kContentType = "text/plain";
constexpr const char* kDefaultCollection = "default";
constexpr const char* kEncryptedSession = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
// Ends every item label, so that someone browsing the keyring sees what wrote the item.
constexpr const char* kLabelNote = " (Velorn secure store v1)";

constexpr const char* kPlatformFailure = "Platform secure storage failure: ";
constexpr const char* kAccessFailure = "Couldn't access platform secure storage: ";
constexpr const char* kNoProvider = "No DBus session or Secret Service provider found";

// The deleters below each give back one GLib reference or allocation. unique_ptr skips its deleter
// for null, so a null result can be wrapped and tested afterwards.
template <class T>
struct ObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref<T>>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using OwnedSecret = std::unique_ptr<SecretValue, SecretValueUnref>;

using Items = std::vector<Owned<SecretItem>>;
using Done = std::monostate;

// What identifies one value in the store.
struct SecureStoreEntry {
  std::string service;
  std::string username;
  std::string target;

  // Service "app" and key "vn.deviceId" give "vn.deviceId@app:default (Velorn secure store v1)".
  // Searches go by the attributes, not by this text.
  std::string label() const { return username + "@" + service + ":" + target + kLabelNote; }
};

// The caller's key becomes the "username" attribute.
SecureStoreEntry secure_store_entry(const std::string& service, const std::string& key) {
  return {service, key, kTarget};
}

Failure platform_failure(const std::string& detail) { return Failure{kPlatformFailure + detail}; }
Failure access_failure(const std::string& detail) { return Failure{kAccessFailure + detail}; }

// Error codes have a meaning only within their domain, so the domain is settled before the code is
// looked at.
bool bus_unreachable(const GError* error) {
  // Connecting (or autolaunching) the session bus fails with I/O errors; a bus without the
  // service answers with one of the bus's own "nobody owns that name" errors.
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY: return true;
    default: return false;
  }
}

// Takes ownership of `raw`, which must not be null; callers must not free it or use it again. The
// order of the tests matters: a missing service can also arrive as a remote bus error, and has to
// be caught by bus_unreachable before the general branch words it.
Failure failure_from(GError* raw) {
  OwnedError error(raw);
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    return access_failure("Secret Service: object locked");
  }
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
    return platform_failure("Secret Service: no result found");
  }
  if (bus_unreachable(error.get())) return platform_failure(kNoProvider);
  if (g_dbus_error_is_remote_error(error.get())) {
    // The name is fetched before the strip, because for an error type GLib has no mapping for it
    // is read from the message prefix that the strip removes. "GDBus.Error:org.example.Failed: no"
    // ends as "DBus error: org.example.Failed: no".
    std::unique_ptr<gchar, decltype(&g_free)> name(g_dbus_error_get_remote_error(error.get()), &g_free);
    g_dbus_error_strip_remote_error(error.get());
    return platform_failure(std::string("DBus error: ") + name.get() + ": " + error->message);
  }
  return platform_failure(std::string("DBus error: ") + error->message);
}

// The table borrows its strings: it is made without free functions and copies nothing, so names
// and values must outlive it. The const_casts only satisfy the C signature.
Attributes attributes(std::initializer_list<std::pair<const char*, const std::string*>> pairs) {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : pairs) {
    g_hash_table_insert(table.get(), const_cast<char*>(name), const_cast<char*>(value->c_str()));
  }
  return table;
}

Attributes exact_attributes(const SecureStoreEntry& entry) {
  return attributes({{"service", &entry.service}, {"username", &entry.username}, {"target", &entry.target}});
}

// Takes over the list and the reference held in each node; g_list_free then releases just the list
// cells. A null list gives an empty vector.
Items take_items(GList* list) {
  Items items;
  for (GList* node = list; node; node = node->next) items.emplace_back(static_cast<SecretItem*>(node->data));
  g_list_free(list);
  return items;
}

// A fresh proxy with a session of its own for every call: nothing is kept between calls.
Expected<Owned<SecretService>> open_service() {
  GError* error = nullptr;
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return failure_from(error);
  // Owned before the algorithm is checked, so a refused session also releases the proxy.
  Owned<SecretService> owned(service);
  // libsecret would quietly fall back to a plain session; secrets must not cross the bus in clear.
  const char* algorithm = secret_service_get_session_algorithms(service);
  if (!algorithm || std::string_view(algorithm) != kEncryptedSession) {
    return platform_failure("Crypto error: the Secret Service refused an encrypted session");
  }
  return owned;
}

// The default collection, or null when the service has none.
Expected<Owned<SecretCollection>> default_collection(SecretService* service) {
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, kDefaultCollection, SECRET_COLLECTION_NONE, nullptr, &error);
  // The error is tested, not the pointer: null without an error means that no collection has the
  // alias, which callers handle themselves.
  if (error) return failure_from(error);
  return Owned<SecretCollection>(collection);
}

// Items with all three attributes anywhere; failing that, items of the default collection with
// the same service and username whatever their target, as other programs write them.
Expected<Items> find_items(SecretService* service, const SecureStoreEntry& entry) {
  GError* error = nullptr;
  // SECRET_SEARCH_ALL is needed for the ambiguity check: without it the search stops at the first
  // match and duplicates go unseen.
  GList* exact = secret_service_search_sync(service, nullptr, exact_attributes(entry).get(), SECRET_SEARCH_ALL,
                                            nullptr, &error);
  if (error) return failure_from(error);
  Items items = take_items(exact);
  // One exact match ends the search, so an item with the same service and username but another
  // target does not make the entry ambiguous.
  if (!items.empty()) return items;

  auto collection = default_collection(service);
  if (!collection) return Failure{collection.error()};
  // `items` is empty here: for a search, a missing collection means nothing is stored, not a
  // failure.
  if (!*collection) return items;
  auto loose = attributes({{"service", &entry.service}, {"username", &entry.username}});
  GList* found =
      secret_collection_search_sync(collection->get(), nullptr, loose.get(), SECRET_SEARCH_ALL, nullptr, &error);
  if (error) return failure_from(error);
  return take_items(found);
}

// Names the matching items by their object paths, since their attributes may be identical.
Failure ambiguity(const Items& items) {
  std::string entries;
  for (const auto& item : items) {
    if (!entries.empty()) entries += ", ";
    entries += g_dbus_proxy_get_object_path(G_DBUS_PROXY(item.get()));
  }
  return Failure{"Entry is matched by " + std::to_string(items.size()) + " credentials: " + entries};
}

// Unlocking may show the desktop's prompt and waits for the user's answer.
Expected<Done> unlock_if_locked(SecretService* service, gpointer object, bool locked) {
  if (!locked) return Done{};
  GList* objects = g_list_prepend(nullptr, object);
  GError* error = nullptr;
  // Returns how many objects were unlocked. With a single object in the list, zero without an
  // error is taken as a dismissed prompt.
  const gint unlocked = secret_service_unlock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  if (error) return failure_from(error);
  if (unlocked == 0) return access_failure("Secret Service: unlock prompt was dismissed");
  return Done{};
}

Expected<Done> unlock_item(SecretService* service, SecretItem* item) {
  return unlock_if_locked(service, item, secret_item_get_locked(item));
}

Expected<std::string> read_secret(SecretService* service, SecretItem* item) {
  auto unlocked = unlock_item(service, item);
  if (!unlocked) return Failure{unlocked.error()};
  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item, nullptr, &error)) return failure_from(error);
  // Yields a reference of its own, or null when no secret is loaded, which is reported as a lock.
  OwnedSecret secret(secret_item_get_secret(item));
  if (!secret) return access_failure("Secret Service: object locked");
  gsize size = 0;
  const gchar* bytes = secret_value_get(secret.get(), &size);
  // The explicit size keeps zero bytes inside the value. The UTF-8 check follows because the value
  // is sent on as a JSON string.
  std::string value(bytes, size);
  if (!text::is_valid_utf8(value)) return Failure{"Data is not UTF-8 encoded"};
  return value;
}

// Reached only after find_items found nothing. Unlike there, a missing default collection is a
// failure, as there is nowhere to put the item. The full attributes let the next exact search find
// it.
Expected<Done> create_item(SecretService* service, const SecureStoreEntry& entry, SecretValue* secret) {
  auto collection = default_collection(service);
  if (!collection) return Failure{collection.error()};
  if (!*collection) return platform_failure("Secret Service: no result found");
  auto unlocked = unlock_if_locked(service, collection->get(), secret_collection_get_locked(collection->get()));
  if (!unlocked) return unlocked;
  GError* error = nullptr;
  Owned<SecretItem> created(secret_item_create_sync(collection->get(), nullptr, exact_attributes(entry).get(),
                                                    entry.label().c_str(), secret, SECRET_ITEM_CREATE_NONE, nullptr,
                                                    &error));
  if (!created) return failure_from(error);
  return Done{};
}

// Changes the secret alone; label and attributes stay, so an item found by the looser search keeps
// its own target.
Expected<Done> replace_secret(SecretService* service, SecretItem* item, SecretValue* secret) {
  auto unlocked = unlock_item(service, item);
  if (!unlocked) return unlocked;
  GError* error = nullptr;
  if (!secret_item_set_secret_sync(item, secret, nullptr, &error)) return failure_from(error);
  return Done{};
}

Expected<Done> delete_item(SecretService* service, SecretItem* item) {
  auto unlocked = unlock_item(service, item);
  if (!unlocked) return unlocked;
  GError* error = nullptr;
  if (!secret_item_delete_sync(item, nullptr, &error)) return failure_from(error);
  return Done{};
}

// A stored value is answered as a quoted and escaped JSON string, an absent one as null, so the
// caller can tell them apart.
framework::Outcome secure_store_get_reply(const std::optional<std::string>& text) {
  return text ? framework::Outcome::raw_json(Json(*text).dump()) : framework::Outcome::null();
}

framework::Outcome as_outcome(const Expected<Done>& result) {
  return result ? framework::Outcome::null() : framework::Outcome::error(result.error());
}

}  // namespace

// Blocks on the bus and perhaps on an unlock prompt, so it belongs on a queue thread. No match
// answers null, one match its text, several an error.
framework::Outcome secure_store_get(const std::string& service, const std::string& key) {
  const auto entry = secure_store_entry(service, key);
  auto store = open_service();
  if (!store) return framework::Outcome::error(store.error());
  auto items = find_items(store->get(), entry);
  if (!items) return framework::Outcome::error(items.error());
  if (items->empty()) return secure_store_get_reply(std::nullopt);
  if (items->size() > 1) return framework::Outcome::error(ambiguity(*items).message);
  auto text = read_secret(store->get(), items->front().get());
  if (!text) return framework::Outcome::error(text.error());
  return secure_store_get_reply(*text);
}

framework::Outcome secure_store_set(const std::string& service, const std::string& key, const std::string& value) {
  const auto entry = secure_store_entry(service, key);
  auto store = open_service();
  if (!store) return framework::Outcome::error(store.error());
  auto items = find_items(store->get(), entry);
  if (!items) return framework::Outcome::error(items.error());
  // Checked before anything is written, so that no arbitrary one of several matches is
  // overwritten.
  if (items->size() > 1) return framework::Outcome::error(ambiguity(*items).message);
  OwnedSecret secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), kContentType));
  if (items->empty()) return as_outcome(create_item(store->get(), entry, secret.get()));
  return as_outcome(replace_secret(store->get(), items->front().get(), secret.get()));
}

framework::Outcome secure_store_delete(const std::string& service, const std::string& key) {
  const auto entry = secure_store_entry(service, key);
  auto store = open_service();
  if (!store) return framework::Outcome::error(store.error());
  auto items = find_items(store->get(), entry);
  if (!items) return framework::Outcome::error(items.error());
  // Deleting what is not there succeeds, so the call can be repeated.
  if (items->empty()) return framework::Outcome::null();
  if (items->size() > 1) return framework::Outcome::error(ambiguity(*items).message);
  return as_outcome(delete_item(store->get(), items->front().get()));
}

namespace {

// Turns an exception into an error answer. If it escaped instead, run_calls_for would not remove
// the call, and later calls for that key would queue behind it without ever running.
framework::Outcome outcome_of(const std::function<framework::Outcome()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return framework::Outcome::error(e.what());
  }
}

}  // namespace

// No thread waits while the store is unused; a thread leaves after a minute without calls.
SecureStoreQueue::SecureStoreQueue() : threads_("secure-store", 0, 4, std::chrono::minutes(1)) {}

// The record is entered before the call is queued, so a read that comes right after finds it. The
// queued call shares ownership, so the record outlives its removal from the map. A second read
// ahead for the same key replaces the first record.
void SecureStoreQueue::read_ahead(const std::string& key, std::function<framework::Outcome()> read) {
  auto ahead = std::make_shared<ReadAhead>();
  {
    std::lock_guard lock(mutex_);
    ahead_[key] = ahead;
  }
  run(key, [this, ahead, read = std::move(read)] { finish(ahead, outcome_of(read)); });
}

// Ends a read ahead in one of two ways: with no reader yet, the outcome is parked in the record;
// otherwise the waiting responder gets it. After a write has dropped the record, the parked
// outcome simply goes away with it.
void SecureStoreQueue::finish(const std::shared_ptr<ReadAhead>& ahead, framework::Outcome outcome) {
  std::optional<framework::Responder> taken_by;
  {
    std::lock_guard lock(mutex_);
    if (!ahead->taken_by) {
      ahead->outcome = std::move(outcome);
      return;
    }
    taken_by = std::move(ahead->taken_by);
  }
  // Resolved after the lock is released, so that answering does not hold up other callers.
  taken_by->resolve(std::move(outcome));
}

void SecureStoreQueue::read(const std::string& key, framework::Responder responder,
                            std::function<framework::Outcome()> read) {
  std::optional<framework::Outcome> ready;
  {
    std::lock_guard lock(mutex_);
    auto found = ahead_.find(key);
    if (found != ahead_.end()) {
      auto ahead = std::move(found->second);
      // A result read ahead serves one read only; the next read of the key asks the store again.
      ahead_.erase(found);
      if (!ahead->outcome) {
        // The read ahead is still running, so finish will answer. Both sides look at the record
        // under the same mutex, so either the outcome is seen here or the responder is seen there.
        ahead->taken_by = std::move(responder);
        return;
      }
      ready = std::move(ahead->outcome);
    }
  }
  if (ready) {
    responder.resolve(std::move(*ready));
    return;
  }
  run(key, [responder = std::move(responder), read = std::move(read)] { responder.resolve(outcome_of(read)); });
}

void SecureStoreQueue::write(const std::string& key, framework::Responder responder,
                             std::function<framework::Outcome()> write) {
  {
    std::lock_guard lock(mutex_);
    // Without this, a read after the write could be given the value from before it. Now read
    // ahead, write, read on one key makes the last read queue behind the write. A reader already
    // waiting on the record is still answered by finish.
    ahead_.erase(key);
  }
  run(key, [responder = std::move(responder), write = std::move(write)] { responder.resolve(outcome_of(write)); });
}

// The front of a key's list is the call being run. If A, B and C come quickly for one key, A makes
// the size 1 and submits a worker; B and C make it 2 and 3 and only wait.
void SecureStoreQueue::run(const std::string& key, std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    auto& calls = calls_[key];
    calls.push_back(std::move(call));
    // The key's running call takes this one when it ends.
    if (calls.size() > 1) return;
  }
  threads_.submit([this, key] { run_calls_for(key); });
}

// Needs at least one queued call for `key`, which run ensures before submitting.
void SecureStoreQueue::run_calls_for(const std::string& key) {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      // Copied, not removed: the call must stay in the list while it runs, or run would see an
      // empty list and start a second worker for the key.
      call = calls_.find(key)->second.front();
    }
    // Run without the lock, because the call may be slow and finish takes the same mutex.
    call();
    std::lock_guard lock(mutex_);
    auto calls = calls_.find(key);
    calls->second.pop_front();
    // Removing the call and testing for more happen under one lock. A call added before is picked
    // up by this loop; one added after finds no list and submits a new worker.
    if (calls->second.empty()) {
      calls_.erase(calls);
      return;
    }
  }
}

}  // namespace velorn::lib
