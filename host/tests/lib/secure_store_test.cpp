#include "lib/secure_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "call_result.h"
#include "framework/json.h"

namespace velorn::lib {
namespace {

using ::testing::StartsWith;

constexpr const char* kNoProvider = "Platform secure storage failure: No DBus session or Secret Service provider found";

Json answer(const framework::Outcome& outcome) {
  EXPECT_TRUE(outcome.ok()) << outcome.error_message();
  return outcome.ok() ? Json::parse(outcome.json_text()) : Json("<failed>");
}

std::string failure(const framework::Outcome& outcome) {
  EXPECT_FALSE(outcome.ok()) << outcome.json_text();
  return outcome.ok() ? std::string() : outcome.error_message();
}

// What the Secret Service holds for one item, read past the commands under test.
struct StoredItem {
  std::string path;
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string secret;
  std::string content_type;
};

// Runs against the session's real Secret Service (scripts/with-session.sh starts a private bus
// with an unlocked gnome-keyring). Each test uses a service name of its own and removes its items.
class SecureStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* in_session = std::getenv("VELORN_IN_SESSION");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!(in_session && std::string(in_session) == "1") && !(bus && *bus)) {
      GTEST_SKIP() << "no session bus: run the secure-store tests under scripts/with-session.sh";
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    service_ = std::string("com.velornlabs.velorn.test.") + test->name() + "." + std::to_string(getpid());

    GError* error = nullptr;
    direct_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_NE(direct_, nullptr) << error->message;
    collection_ = secret_collection_for_alias_sync(direct_, "default", SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection_, nullptr) << "the session's Secret Service has no default collection";
  }

  void TearDown() override {
    if (!direct_) return;
    for (SecretItem* item : search({{"service", service_}})) {
      secret_item_delete_sync(item, nullptr, nullptr);
      g_object_unref(item);
    }
    g_clear_object(&collection_);
    g_clear_object(&direct_);
  }

  std::vector<SecretItem*> search(const std::map<std::string, std::string>& wanted) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : wanted) {
      g_hash_table_insert(attributes, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    }
    GError* error = nullptr;
    GList* found = secret_service_search_sync(direct_, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << error->message;
    std::vector<SecretItem*> items;
    for (GList* node = found; node; node = node->next) items.push_back(static_cast<SecretItem*>(node->data));
    g_list_free(found);
    return items;
  }

  // The items of one key, as another program would see them.
  std::vector<StoredItem> stored(const std::string& key) {
    std::vector<StoredItem> out;
    for (SecretItem* item : search({{"service", service_}, {"username", key}})) {
      StoredItem info;
      info.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
      gchar* label = secret_item_get_label(item);
      info.label = label;
      g_free(label);
      GHashTable* attributes = secret_item_get_attributes(item);
      GHashTableIter iter;
      gpointer name, value;
      g_hash_table_iter_init(&iter, attributes);
      while (g_hash_table_iter_next(&iter, &name, &value)) {
        info.attributes[static_cast<const char*>(name)] = static_cast<const char*>(value);
      }
      g_hash_table_unref(attributes);
      EXPECT_TRUE(secret_item_load_secret_sync(item, nullptr, nullptr));
      if (SecretValue* secret = secret_item_get_secret(item)) {
        gsize size = 0;
        const gchar* bytes = secret_value_get(secret, &size);
        info.secret.assign(bytes, size);
        info.content_type = secret_value_get_content_type(secret);
        secret_value_unref(secret);
      }
      g_object_unref(item);
      out.push_back(std::move(info));
    }
    return out;
  }

  // Writes an item straight into the default collection, as another program might.
  void write_directly(const std::map<std::string, std::string>& attributes, const std::string& secret,
                      const char* content_type = "text/plain") {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : attributes) {
      g_hash_table_insert(table, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    }
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), content_type);
    GError* error = nullptr;
    SecretItem* item =
        secret_item_create_sync(collection_, nullptr, table, "written by another program", value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(table);
    ASSERT_NE(item, nullptr) << error->message;
    g_object_unref(item);
  }

  std::string collection_path() const { return g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_)); }

  std::string service_;
  SecretService* direct_ = nullptr;
  SecretCollection* collection_ = nullptr;
};

TEST_F(SecureStore, AKeyNeverWrittenReadsAsNullAndDeletesWithoutError) {
  EXPECT_EQ(answer(secure_store_get(service_, "vn.deviceId")), nullptr);
  EXPECT_EQ(answer(secure_store_delete(service_, "vn.deviceId")), nullptr);
  EXPECT_TRUE(stored("vn.deviceId").empty());
}

TEST_F(SecureStore, WritingTwiceLeavesOneItemHoldingTheSecondValue) {
  EXPECT_EQ(answer(secure_store_set(service_, "vn.refreshToken", "first")), nullptr);
  EXPECT_EQ(answer(secure_store_set(service_, "vn.refreshToken", "second")), nullptr);
  EXPECT_EQ(answer(secure_store_get(service_, "vn.refreshToken")), "second");

  const auto items = stored("vn.refreshToken");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "second");
  EXPECT_EQ(items[0].content_type, "text/plain");
  EXPECT_THAT(items[0].path, StartsWith(collection_path() + "/"));
  EXPECT_THAT(items[0].label, StartsWith("vn.refreshToken@" + service_ + ":default"));
  const std::map<std::string, std::string> expected{
      {"service", service_}, {"username", "vn.refreshToken"}, {"target", "default"}};
  // gnome-keyring marks items stored without a schema as generic ones itself.
  auto attributes = items[0].attributes;
  attributes.erase("xdg:schema");
  EXPECT_EQ(attributes, expected);
}

TEST_F(SecureStore, DeletingRemovesTheItem) {
  answer(secure_store_set(service_, "vn.localDbKey.u1", "key"));
  EXPECT_EQ(answer(secure_store_delete(service_, "vn.localDbKey.u1")), nullptr);
  EXPECT_TRUE(stored("vn.localDbKey.u1").empty());
  EXPECT_EQ(answer(secure_store_get(service_, "vn.localDbKey.u1")), nullptr);
}

TEST_F(SecureStore, AnyTextComesBackByteForByte) {
  const std::vector<std::string> values{
      "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq8A=",
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.c2lnbmF0dXJl",
      "ünïcödé – ✓ 😀",
      "quotes \" and \\ backslash\nnew line\ttab",
      std::string("nul\0inside", 10),
      "",
      std::string(70000, 'x'),
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string key = "vn.userPrivateKey.u" + std::to_string(i);
    answer(secure_store_set(service_, key, values[i]));
    EXPECT_EQ(answer(secure_store_get(service_, key)), values[i]);
  }
}

TEST_F(SecureStore, AnItemWithoutATargetInTheDefaultCollectionIsTheKeysItem) {
  write_directly({{"service", service_}, {"username", "vn.deviceId"}}, "from elsewhere");
  EXPECT_EQ(answer(secure_store_get(service_, "vn.deviceId")), "from elsewhere");

  answer(secure_store_set(service_, "vn.deviceId", "replaced"));
  const auto items = stored("vn.deviceId");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "replaced");

  answer(secure_store_delete(service_, "vn.deviceId"));
  EXPECT_TRUE(stored("vn.deviceId").empty());
}

TEST_F(SecureStore, TwoItemsForOneKeyMakeEveryCommandFail) {
  const std::map<std::string, std::string> same{{"service", service_}, {"username", "vn.deviceId"}, {"target", "default"}};
  write_directly(same, "one");
  write_directly(same, "two");

  for (const auto& outcome : {secure_store_get(service_, "vn.deviceId"), secure_store_set(service_, "vn.deviceId", "three"),
                              secure_store_delete(service_, "vn.deviceId")}) {
    EXPECT_THAT(failure(outcome), StartsWith("Entry is matched by 2 credentials: " + collection_path() + "/"));
  }
  EXPECT_EQ(stored("vn.deviceId").size(), 2u);
}

TEST_F(SecureStore, ASecretThatIsNotUtf8FailsToRead) {
  write_directly({{"service", service_}, {"username", "vn.deviceId"}, {"target", "default"}}, "\xff\xfe binary",
                 "application/octet-stream");
  EXPECT_EQ(failure(secure_store_get(service_, "vn.deviceId")), "Data is not UTF-8 encoded");
}

// A bus on which nobody provides the Secret Service: libsecret looks for the service under the
// name in SECRET_SERVICE_BUS_NAME, which here no program owns or can be started for.
TEST_F(SecureStore, WithoutASecretServiceOnTheBusEveryCommandFails) {
  struct NameOverride {
    NameOverride() { setenv("SECRET_SERVICE_BUS_NAME", "org.velorn.test.NoSecretService", 1); }
    ~NameOverride() { unsetenv("SECRET_SERVICE_BUS_NAME"); }
  } no_service;

  EXPECT_EQ(failure(secure_store_get(service_, "vn.deviceId")), kNoProvider);
  EXPECT_EQ(failure(secure_store_set(service_, "vn.deviceId", "x")), kNoProvider);
  EXPECT_EQ(failure(secure_store_delete(service_, "vn.deviceId")), kNoProvider);
}

// Through the queue the page's calls for one key meet the store each in turn, in the order they came.
TEST_F(SecureStore, CallsThroughTheQueueMeetTheStoreInTheOrderTheyCame) {
  SecureStoreQueue queue;
  testing::CallResult wrote, read, deleted, read_again;
  const std::string key = "vn.refreshToken";
  queue.run(key, wrote.responder(), [&] { return secure_store_set(service_, key, "token"); });
  queue.run(key, read.responder(), [&] { return secure_store_get(service_, key); });
  queue.run(key, deleted.responder(), [&] { return secure_store_delete(service_, key); });
  queue.run(key, read_again.responder(), [&] { return secure_store_get(service_, key); });
  EXPECT_EQ(answer(wrote.wait()), nullptr);
  EXPECT_EQ(answer(read.wait()), "token");
  EXPECT_EQ(answer(deleted.wait()), nullptr);
  EXPECT_EQ(answer(read_again.wait()), nullptr);
}

// A call waiting on the keyring (here: until the test lets it go) holds neither the thread that
// queued it nor calls for other keys; the calls for its own key start only after it, in order.
TEST(SecureStoreQueueOrder, RunsEachKeysCallsInTurnOffTheCallersThreadAndOtherKeysBeside) {
  SecureStoreQueue queue;
  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  auto note = [&](int call) {
    std::lock_guard lock(mutex);
    order.push_back(call);
    threads.push_back(std::this_thread::get_id());
  };
  testing::CallResult first, second, third, other_key;
  queue.run("vn.deviceId", first.responder(), [&] {
    released.wait();
    note(1);
    return framework::Outcome::value(Json(1));
  });
  queue.run("vn.deviceId", second.responder(), [&] {
    note(2);
    return framework::Outcome::value(Json(2));
  });
  queue.run("vn.deviceId", third.responder(), [&]() -> framework::Outcome {
    note(3);
    throw std::runtime_error("the keyring went away");
  });
  queue.run("vn.refreshToken", other_key.responder(), [&] {
    note(4);
    return framework::Outcome::value(Json(4));
  });
  // Queuing returned, and the other key was answered, while the first call still waits.
  EXPECT_EQ(Json::parse(other_key.wait().json_text()), 4);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{4}));
  }
  let_go.set_value();
  EXPECT_EQ(Json::parse(first.wait().json_text()), 1);
  EXPECT_EQ(Json::parse(second.wait().json_text()), 2);
  EXPECT_EQ(failure(third.wait()), "the keyring went away");
  EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 3}));
  for (const auto& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace velorn::lib
