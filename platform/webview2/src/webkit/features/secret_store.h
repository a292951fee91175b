// Saved sign-ins in the desktop's secret store (the Secret Service, through libsecret), keyed by origin
// and user name. Every call is asynchronous; without a store nothing is kept and one line says so.
#pragma once

#include <libsecret/secret.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace webkit_runtime {

struct Account {
  std::string user;
  std::string password;
};

// What the store holds for one origin.
struct SavedSignIns {
  std::vector<Account> accounts;  // unlocked ones only, in no particular order
  bool never = false;             // the user said never to save for this origin
};

// The schemas of the saved sign-ins (attributes "origine" and "utilisateur") and of the origins the
// user refused for good (attribute "origine").
const SecretSchema* SignInSchema();
const SecretSchema* NeverSchema();

// `done` gets what the store holds for `origin`, or nothing when there is no usable store. It is not
// called once `cancellable` is cancelled.
void FindSignIns(const std::string& origin, GCancellable* cancellable,
                 std::function<void(std::optional<SavedSignIns>)> done);
// Saves the account for `origin`, replacing the one of the same user name; `label` is what the
// desktop's password manager shows. `done` says whether it was kept.
void SaveSignIn(const std::string& origin, const Account& account, const std::string& label, GCancellable* cancellable,
                std::function<void(bool)> done);
// Remembers that nothing is to be saved for `origin`.
void RefuseForGood(const std::string& origin, const std::string& label, GCancellable* cancellable,
                   std::function<void(bool)> done);

}  // namespace webkit_runtime
