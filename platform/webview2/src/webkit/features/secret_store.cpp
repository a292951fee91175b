/*
 * Looks up and stores sign-ins and refusals in the Secret Service without blocking the caller.
 * Each call wraps its answer function in a heap-allocated Request that travels as libsecret's user
 * data: WithService opens the service, then `next` starts a search or a store whose callback takes
 * the request back. A lookup searches for a refusal first and for sign-ins only when there is
 * none, while a save ends in one store. Failures meet in Request::Fail, which stays silent when
 * the caller cancelled.
 */
#include "secret_store.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "platform/owners.h"
#include "protocol/product.h"

namespace webkit_runtime {
namespace {

constexpr char kOrigin[] = "origine";
constexpr char kUser[] = "utilisateur";

// The store is missing for every page alike: one line for the whole session.
void SayNoStore(const GError* error) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "webview-runtime: no secret store (%s); passwords are neither saved nor filled\n",
               error != nullptr ? error->message : "unknown error");
}

using Secret = platform::Owned<SecretValue, secret_value_unref>;

// What the caller asked for, carried through libsecret's callbacks. A cancelled request answers
// nothing: its caller is gone.
template <typename Result>
struct Request {
  Request(GCancellable* c, std::function<void(Result)> d) : cancellable(platform::Retain(c)), done(std::move(d)) {}

  // The failure is the store's, unless the caller cancelled.
  void Fail(platform::Error error, Result failed) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    SayNoStore(error.get());
    done(std::move(failed));
  }

  platform::Ref<GCancellable> cancellable;
  std::function<void(Result)> done;
  platform::Ref<SecretService> service;
  std::string origin;
  std::function<void(Request&)> next;  // runs once the service is there
};

template <typename Result>
void OnService(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request<Result>> request(static_cast<Request<Result>*>(data));
  GError* error = nullptr;
  request->service = platform::Ref<SecretService>(secret_service_get_finish(result, &error));
  if (!request->service) {
    request->Fail(platform::Error(error), Result{});
    return;
  }
  // Ownership passes to the step that `next` starts. The request must not be freed while `next`
  // runs, because the running function is itself one of its members.
  Request<Result>* kept = request.release();
  kept->next(*kept);
}

// Opens the session's store, then runs `next`, which takes the request over.
template <typename Result>
void WithService(std::unique_ptr<Request<Result>> request, std::function<void(Request<Result>&)> next) {
  request->next = std::move(next);
  // Read before the call below, as arguments have no fixed order of evaluation and the pointer is
  // null once released.
  GCancellable* cancellable = request->cancellable.get();
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, OnService<Result>, request.release());
}

using FindRequest = Request<std::optional<SavedSignIns>>;
using SaveRequest = Request<bool>;

// Searches the items of `schema` for the request's origin; `found` gets the request back.
void Search(FindRequest& request, const SecretSchema* schema, SecretSearchFlags flags, GAsyncReadyCallback found) {
  const platform::HashTable attributes(secret_attributes_build(schema, kOrigin, request.origin.c_str(), nullptr));
  secret_service_search(request.service.get(), schema, attributes.get(), flags, request.cancellable.get(), found,
                        &request);
}

// The items a search found; nothing when it failed, the failure then reported.
std::optional<platform::ObjectList> Found(FindRequest& request, GAsyncResult* result) {
  GError* error = nullptr;
  platform::ObjectList items(secret_service_search_finish(request.service.get(), result, &error));
  // An empty GList is a null pointer, so a search without matches is told from a failed one by the
  // error alone.
  if (error == nullptr) return items;
  request.Fail(platform::Error(error), std::nullopt);
  return std::nullopt;
}

void OnAccountsFound(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FindRequest> request(static_cast<FindRequest*>(data));
  const std::optional<platform::ObjectList> found = Found(*request, result);
  if (!found) return;
  SavedSignIns saved;
  for (GList* at = found->get(); at != nullptr; at = at->next) {
    auto* item = SECRET_ITEM(at->data);
    // Items of a locked collection come without their secret: they are not offered.
    const Secret secret(secret_item_get_secret(item));
    const platform::HashTable attributes(secret_item_get_attributes(item));
    const auto* user = static_cast<const char*>(g_hash_table_lookup(attributes.get(), kUser));
    // A missing secret, or a value that libsecret does not regard as text, gives no password: that
    // item is skipped and the others are still offered.
    const char* password = secret ? secret_value_get_text(secret.get()) : nullptr;
    if (user != nullptr && password != nullptr) saved.accounts.push_back({user, password});
  }
  request->done(std::move(saved));
}

void OnNeverFound(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FindRequest> request(static_cast<FindRequest*>(data));
  const std::optional<platform::ObjectList> found = Found(*request, result);
  if (!found) return;
  // One matching item is enough. Its secret is not read and the second search is skipped, so a
  // refused origin answers with no accounts even if some are stored.
  if (*found) {
    request->done(SavedSignIns{{}, true});
    return;
  }
  // The same request goes on to the second search, so it is released here rather than freed when
  // this callback returns.
  Search(*request.release(), SignInSchema(),
         static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), OnAccountsFound);
}

void OnStored(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
  GError* error = nullptr;
  if (!secret_service_store_finish(request->service.get(), result, &error)) {
    request->Fail(platform::Error(error), false);
    return;
  }
  request->done(true);
}

void Store(std::unique_ptr<SaveRequest> request, const SecretSchema* schema, platform::HashTable attributes,
           const std::string& label, const std::string& secret) {
  // Shared, as the steps that follow are copied.
  const std::shared_ptr<GHashTable> held(std::move(attributes));
  // The lambda owns copies of the label and the secret and lives in the request's `next`, so they
  // last until OnStored frees the request.
  WithService<bool>(std::move(request), [schema, held, label, secret](SaveRequest& started) {
    // Marked as text/plain so that secret_value_get_text can give it back in OnAccountsFound; -1
    // means that the text ends at its terminating zero.
    const Secret value(secret_value_new(secret.c_str(), -1, "text/plain"));
    secret_service_store(started.service.get(), schema, held.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                         value.get(), started.cancellable.get(), OnStored, &started);
  });
}

// A schema of text attributes; the rest of libsecret's structure is reserved and stays zero.
SecretSchema MakeSchema(const char* name, std::initializer_list<const char*> attributes) {
  // The zeros also end the attribute list, as libsecret stops at the first entry without a name:
  // entry 1 for one attribute, entry 2 for two.
  SecretSchema schema{};
  schema.name = name;
  schema.flags = SECRET_SCHEMA_NONE;
  std::size_t at = 0;
  for (const char* attribute : attributes) schema.attributes[at++] = {attribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

}  // namespace

// Items already kept in users' stores carry these names: they must not change.
const SecretSchema* SignInSchema() {
  // The schema keeps the name as a bare pointer, so the string is static too and is built first.
  static const std::string name = std::string(protocol::kApplicationId) + ".MotDePasse";
  static const SecretSchema schema = MakeSchema(name.c_str(), {kOrigin, kUser});
  return &schema;
}

const SecretSchema* NeverSchema() {
  static const std::string name = std::string(protocol::kApplicationId) + ".Jamais";
  static const SecretSchema schema = MakeSchema(name.c_str(), {kOrigin});
  return &schema;
}

void FindSignIns(const std::string& origin, GCancellable* cancellable,
                 std::function<void(std::optional<SavedSignIns>)> done) {
  auto request = std::make_unique<FindRequest>(cancellable, std::move(done));
  request->origin = origin;
  WithService<std::optional<SavedSignIns>>(std::move(request), [](FindRequest& started) {
    Search(started, NeverSchema(), SECRET_SEARCH_ALL, OnNeverFound);
  });
}

void SaveSignIn(const std::string& origin, const Account& account, const std::string& label, GCancellable* cancellable,
                std::function<void(bool)> done) {
  // Both attributes identify the item: users `a` and `b` at one origin give two items, while a new
  // password for `a` falls on the existing one.
  platform::HashTable attributes(
      secret_attributes_build(SignInSchema(), kOrigin, origin.c_str(), kUser, account.user.c_str(), nullptr));
  Store(std::make_unique<SaveRequest>(cancellable, std::move(done)), SignInSchema(), std::move(attributes), label,
        account.password);
}

void RefuseForGood(const std::string& origin, const std::string& label, GCancellable* cancellable,
                   std::function<void(bool)> done) {
  // The origin alone identifies a refusal. The secret stored with it is only a filler, since
  // OnNeverFound looks at whether an item exists.
  platform::HashTable attributes(secret_attributes_build(NeverSchema(), kOrigin, origin.c_str(), nullptr));
  Store(std::make_unique<SaveRequest>(cancellable, std::move(done)), NeverSchema(), std::move(attributes), label,
        "jamais");
}

}  // namespace webkit_runtime
