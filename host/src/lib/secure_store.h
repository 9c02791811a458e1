#pragma once

#include <functional>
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

// Where the secure-store commands run: one thread of their own, in the order they came. A call waits
// on the desktop's keyring (a bus round trip, or an unlock prompt for as long as the user takes):
// on the main loop that wait would hold the window's drawing and every other command. In turn, a
// write and a later read or delete of the same key still meet the store in the page's order.
class SecureStoreQueue {
 public:
  SecureStoreQueue();
  // Runs `work` after every call queued before it and answers its outcome (or the text of what it
  // threw) through `responder`.
  void run(framework::Responder responder, std::function<framework::Outcome()> work);

 private:
  framework::ThreadPool thread_;
};

}  // namespace velorn::lib
