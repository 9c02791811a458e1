#include "lib/secure_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <random>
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
  queue.write(key, wrote.responder(), [&] { return secure_store_set(service_, key, "token"); });
  queue.read(key, read.responder(), [&] { return secure_store_get(service_, key); });
  queue.write(key, deleted.responder(), [&] { return secure_store_delete(service_, key); });
  queue.read(key, read_again.responder(), [&] { return secure_store_get(service_, key); });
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
  queue.write("vn.deviceId", first.responder(), [&] {
    released.wait();
    note(1);
    return framework::Outcome::value(Json(1));
  });
  queue.read("vn.deviceId", second.responder(), [&] {
    note(2);
    return framework::Outcome::value(Json(2));
  });
  queue.write("vn.deviceId", third.responder(), [&]() -> framework::Outcome {
    note(3);
    throw std::runtime_error("the keyring went away");
  });
  queue.read("vn.refreshToken", other_key.responder(), [&] {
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


// Against the real keyring: the read ahead of the page finds what is stored, and the page's first
// read is answered from it, the second one from the store.
TEST_F(SecureStore, TheFirstReadOfAKeyReadAheadIsAnsweredFromItAndTheNextFromTheStore) {
  const std::string key = "vn.refreshToken";
  testing::CallResult stored;
  SecureStoreQueue queue;
  queue.write(key, stored.responder(), [&] { return secure_store_set(service_, key, "before"); });
  EXPECT_EQ(answer(stored.wait()), nullptr);
  queue.read_ahead(key, [&] { return secure_store_get(service_, key); });
  testing::CallResult first, second;
  std::atomic<int> reads_of_the_page{0};
  queue.read(key, first.responder(), [&] {
    ++reads_of_the_page;
    return secure_store_get(service_, key);
  });
  queue.read(key, second.responder(), [&] {
    ++reads_of_the_page;
    return secure_store_get(service_, key);
  });
  EXPECT_EQ(answer(first.wait()), "before");
  EXPECT_EQ(answer(second.wait()), "before");
  EXPECT_EQ(reads_of_the_page.load(), 1);
}

// A store in memory whose reads and writes the test can hold and count, to drive the queue's
// read-ahead without the keyring's timing.
class HeldStore {
 public:
  std::function<framework::Outcome()> get(int* counter = nullptr) {
    return [this, counter] {
      if (counter) ++*counter;
      held_.wait();
      std::lock_guard lock(mutex_);
      return value_ ? framework::Outcome::value(Json(*value_)) : framework::Outcome::null();
    };
  }
  std::function<framework::Outcome()> set(std::optional<std::string> value) {
    return [this, value = std::move(value)] {
      std::lock_guard lock(mutex_);
      value_ = value;
      return framework::Outcome::null();
    };
  }
  void hold() { held_ = (release_ = std::promise<void>()).get_future().share(); }
  void let_go() { release_.set_value(); }

 private:
  std::mutex mutex_;
  std::optional<std::string> value_ = "stored";
  std::promise<void> release_;
  std::shared_future<void> held_ = ready();
  static std::shared_future<void> ready() {
    std::promise<void> done;
    done.set_value();
    return done.get_future().share();
  }
};

// A read that takes a read-ahead still running waits for it, and never runs its own read.
TEST(SecureStoreReadAhead, AReadThatComesWhileTheReadAheadRunsIsAnsweredWhenItIsIn) {
  HeldStore store;
  store.hold();
  SecureStoreQueue queue;
  int reads_ahead = 0, reads_of_the_page = 0;
  queue.read_ahead("vn.deviceId", store.get(&reads_ahead));
  testing::CallResult read;
  queue.read("vn.deviceId", read.responder(), store.get(&reads_of_the_page));
  EXPECT_FALSE(read.responder().answered());
  store.let_go();
  EXPECT_EQ(answer(read.wait()), "stored");
  EXPECT_EQ(reads_ahead, 1);
  EXPECT_EQ(reads_of_the_page, 0);
}

// A write or a delete of the key before the page's read makes the read-ahead's answer stale: the
// read then goes to the store, after the write, and finds what the write left.
TEST(SecureStoreReadAhead, AWriteOrDeleteBeforeTheReadDropsTheReadAhead) {
  const struct {
    const char* name;
    std::optional<std::string> written;
  } cases[] = {{"set", "written"}, {"delete", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool ahead_in_before_the_write : {true, false}) {
      SCOPED_TRACE(ahead_in_before_the_write ? "read-ahead in before the write" : "read-ahead running at the write");
      HeldStore store;
      if (!ahead_in_before_the_write) store.hold();
      SecureStoreQueue queue;
      queue.read_ahead("vn.refreshToken", store.get());
      testing::CallResult wrote, read;
      queue.write("vn.refreshToken", wrote.responder(), store.set(c.written));
      if (!ahead_in_before_the_write) store.let_go();
      queue.read("vn.refreshToken", read.responder(), store.get());
      EXPECT_EQ(answer(wrote.wait()), nullptr);
      EXPECT_EQ(answer(read.wait()), c.written ? Json(*c.written) : Json(nullptr));
    }
  }
}

// A read-ahead belongs to its own key: a read of another key, or a write of another key, neither
// takes nor drops it; a failed read-ahead is handed out like an answer, once.
TEST(SecureStoreReadAhead, IsTakenOnlyByAReadOfItsOwnKeyAndHandsOutAFailureOnce) {
  HeldStore store;
  SecureStoreQueue queue;
  int reads_of_the_page = 0;
  queue.read_ahead("vn.deviceId", [] { return framework::Outcome::error("Secret Service: object locked"); });
  testing::CallResult other_read, other_write, read, read_again;
  queue.read("vn.refreshToken", other_read.responder(), store.get(&reads_of_the_page));
  queue.write("vn.refreshToken", other_write.responder(), store.set("other"));
  EXPECT_EQ(answer(other_read.wait()), "stored");
  EXPECT_EQ(answer(other_write.wait()), nullptr);
  queue.read("vn.deviceId", read.responder(), store.get(&reads_of_the_page));
  EXPECT_EQ(failure(read.wait()), "Secret Service: object locked");
  queue.read("vn.deviceId", read_again.responder(), store.get(&reads_of_the_page));
  EXPECT_EQ(answer(read_again.wait()), "other");
  EXPECT_EQ(reads_of_the_page, 2);
}

// Seeded schedules of reads, writes and deletes of one key after a read-ahead, each call's work
// taking a random while: every read answers what the last write queued before it left (or what
// was stored at the start, when none was), whether the read-ahead or the store answers it.
TEST(SecureStoreReadAhead, EveryReadAnswersTheLastWriteQueuedBeforeItInRandomSchedules) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::mutex mutex;
    std::optional<std::string> stored = "start";
    auto pause = [&] {
      std::unique_lock lock(mutex);
      const int micros = std::uniform_int_distribution<int>(0, 300)(random);
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(micros));
    };
    auto get = [&] {
      pause();
      std::lock_guard lock(mutex);
      return stored ? framework::Outcome::value(Json(*stored)) : framework::Outcome::null();
    };
    auto put = [&](std::optional<std::string> value) {
      return [&, value] {
        pause();
        std::lock_guard lock(mutex);
        stored = value;
        return framework::Outcome::null();
      };
    };
    std::string schedule;
    std::vector<std::pair<Json, std::unique_ptr<testing::CallResult>>> reads;
    {
      SecureStoreQueue queue;
      queue.read_ahead("k", get);
      Json expected = "start";
      std::vector<std::unique_ptr<testing::CallResult>> writes;
      for (int step = 0; step < 12; ++step) {
        int kind;
        {
          std::lock_guard lock(mutex);
          kind = std::uniform_int_distribution<int>(0, 3)(random);
        }
        if (kind <= 1) {
          schedule += " read";
          reads.emplace_back(expected, std::make_unique<testing::CallResult>());
          queue.read("k", reads.back().second->responder(), get);
        } else {
          std::optional<std::string> value;
          if (kind == 2) value = "v" + std::to_string(step);
          schedule += value ? " set " + *value : std::string(" delete");
          expected = value ? Json(*value) : Json(nullptr);
          writes.push_back(std::make_unique<testing::CallResult>());
          queue.write("k", writes.back()->responder(), put(value));
        }
        if (kind == 3 || step % 4 == 0) pause();
      }
      for (auto& write : writes) EXPECT_EQ(answer(write->wait()), nullptr);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", schedule:" + schedule);
    for (auto& [expected, read] : reads) EXPECT_EQ(answer(read->wait()), expected);
  }
}

}  // namespace
}  // namespace velorn::lib
