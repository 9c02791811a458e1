#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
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
class SecureStoreQueue {
 public:
  SecureStoreQueue();
  // Runs `work` after every call for `key` queued before it and answers its outcome (or the text of
  // what it threw) through `responder`.
  void run(const std::string& key, framework::Responder responder, std::function<framework::Outcome()> work);

 private:
  void run_calls_for(const std::string& key);

  std::mutex mutex_;
  // The calls of each key with one running or waiting; the first one is running.
  std::map<std::string, std::deque<std::function<void()>>, std::less<>> calls_;
  // Last, so that it is gone (its calls run, its threads joined) before the calls it reads.
  framework::ThreadPool threads_;
};

}  // namespace velorn::lib
