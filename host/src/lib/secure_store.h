#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/outcome.h"
#include "framework/responder.h"
#include "framework/thread_pool.h"

namespace velorn::lib {

// The page's secrets in the desktop's Secret Service: one item per key, found by the attributes
// "service" (the application identifier), "username" (the key) and "target" ("default"). Every
// call asks the store afresh; nothing is cached. Each call may wait for the desktop's unlock
// prompt, so they hold their caller until the user answers.
framework::Outcome secure_store_get(const std::string& service, const std::string& key);    // answers the text or null
framework::Outcome secure_store_set(const std::string& service, const std::string& key, const std::string& value);  // null
framework::Outcome secure_store_delete(const std::string& service, const std::string& key);  // null

// Where the secure-store commands run: off the main loop, each key's calls in the order they came.
// A call waits on the desktop's keyring (a bus round trip, or an unlock prompt for as long as the
// user takes): on the main loop that wait would hold the window's drawing and every other command.
// A write and a later read or delete of one key meet the store in the page's order; calls for other
// keys (other items) do not wait behind them.
//
// A key may also be read ahead, before anyone asks: the keys the page reads at every start are read
// while the page is still loading, and its first read of each is answered from that, at once when it
// is in. That answer is handed out once, and never after a write or delete of the key: the next read
// goes to the store.
class SecureStoreQueue {
 public:
  SecureStoreQueue();
  // Reads `key` in turn now, with no caller yet: the next `read` of the key takes its outcome.
  void read_ahead(const std::string& key, std::function<framework::Outcome()> read);
  // Answers a read of `key` through `responder`: from the key's read-ahead when there is one not yet
  // taken (when it is in, if it is still running), else by running `read` in turn.
  void read(const std::string& key, framework::Responder responder, std::function<framework::Outcome()> read);
  // Runs a write or delete of `key` in turn, and drops the key's read-ahead not yet taken.
  void write(const std::string& key, framework::Responder responder, std::function<framework::Outcome()> write);

 private:
  // A read ahead of its caller: its outcome once in, or the caller that took it before that.
  struct ReadAhead {
    std::optional<framework::Outcome> outcome;
    std::optional<framework::Responder> taken_by;
  };

  // Runs `call` after every call for `key` queued before it.
  void run(const std::string& key, std::function<void()> call);
  void run_calls_for(const std::string& key);
  void finish(const std::shared_ptr<ReadAhead>& ahead, framework::Outcome outcome);

  std::mutex mutex_;
  // The calls of each key with one running or waiting; the first one is running.
  std::map<std::string, std::deque<std::function<void()>>, std::less<>> calls_;
  // The read-ahead of each key that no read has taken yet.
  std::map<std::string, std::shared_ptr<ReadAhead>, std::less<>> ahead_;
  // Last, so that it is gone (its calls run, its threads joined) before the calls it reads.
  framework::ThreadPool threads_;
};

}  // namespace velorn::lib
