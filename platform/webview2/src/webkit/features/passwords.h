// Saved passwords for the top-level page: a sign-in form it submits is offered for saving once the next
// page of the same origin has loaded, and a later sign-in form of that origin is filled in. Nothing of
// it reaches frames or other origins. It exists while password autosave is on.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/owners.h"
#include "prompt_bar.h"
#include "secret_store.h"

namespace webkit_runtime {

// The origin ("scheme://host[:port]") of `uri` when passwords may be saved and filled there: secure
// addresses, and plain http on the loopback host only. Empty otherwise.
std::string PasswordOrigin(const char* uri);
// The host of `origin`, as the user reads it in a question; `origin` itself when it has none.
std::string HostOf(const std::string& origin);

class Passwords {
 public:
  // Starts watching the sign-in forms of `view`'s top-level page; offers appear on `bar`.
  Passwords(WebKitWebView* view, PromptBar& bar);
  // The view's pages see nothing of it from their next load.
  ~Passwords();
  Passwords(const Passwords&) = delete;
  Passwords& operator=(const Passwords&) = delete;

  // The top-level document's loads.
  void LoadStarted();
  void LoadCommitted(const char* uri);
  void LoadFinished(const char* uri, bool success);

 private:
  struct Submission {
    std::string origin;
    Account account;
    bool left = false;  // a top-level load started after it
  };

  static void OnMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
  void Receive(JSCValue* message);
  void Offer(const Submission& submission);
  void Fill(const std::string& origin, const SavedSignIns& saved);
  // Runs `then` with what the store has for `origin` unless this object has gone by then.
  void Find(const std::string& origin, std::function<void(const SavedSignIns&)> then);

  WebKitWebView* view_;
  platform::Ref<WebKitUserContentManager> manager_;
  platform::Owned<WebKitUserScript, webkit_user_script_unref> script_;
  PromptBar& bar_;
  platform::Ref<GCancellable> cancellable_;  // cancelled as this goes
  std::shared_ptr<bool> alive_;              // watched by work that finishes after this may have gone
  std::optional<Submission> submitted_;      // waiting for the next page
  std::string offer_origin_;                 // of the offer shown
  unsigned offer_ = 0;                       // its question on the bar
};

}  // namespace webkit_runtime
