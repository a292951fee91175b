/*
 * Offers to save the password of a sign-in that seems to have worked, and fills in saved ones. A
 * script in the page reports two things: a submitted form, which is held until the load that
 * follows has finished, and the presence of a sign-in form, which starts a lookup in the store.
 * Accounts are tied to an origin, taken from WebKit's address of the view. Since lookups are
 * asynchronous, the origin is compared again before a password is filled or an offer is shown.
 */
#include "passwords.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace webkit_runtime {
namespace {

// The script runs in a world of its own: the page's scripts can neither call its handler nor see what
// it is given, and frames never have it.
constexpr char kWorld[] = "quenlore-mots-de-passe";
// The script posts to messageHandlers.motsDePasse, so this name and the one in the script must
// change together.
constexpr char kHandler[] = "motsDePasse";

// Finds the sign-in form (a password field and the text field before it, the user name), reports its
// submission, reports that the page has one, and fills it when told to.
constexpr char kScript[] = R"js((() => {
  const canal = window.webkit.messageHandlers.motsDePasse;
  const nommables = ['text', 'email', 'tel'];
  const connexion = (formulaire) => {
    const champs = Array.from(formulaire.querySelectorAll('input'));
    const at = champs.findIndex((champ) => champ.type === 'password');
    if (at < 0) return null;
    const utilisateur = champs.slice(0, at).reverse().find((champ) => nommables.includes(champ.type)) || null;
    return {utilisateur, motDePasse: champs[at]};
  };
  const premiere = () => {
    for (const formulaire of document.forms) {
      const trouvee = connexion(formulaire);
      if (trouvee) return trouvee;
    }
    return null;
  };
  document.addEventListener('submit', (evenement) => {
    const trouvee = evenement.target instanceof HTMLFormElement ? connexion(evenement.target) : null;
    if (!trouvee || trouvee.motDePasse.value === '') return;
    canal.postMessage({type: 'envoi', origine: location.origin,
                       utilisateur: trouvee.utilisateur ? trouvee.utilisateur.value : '',
                       motDePasse: trouvee.motDePasse.value});
  }, true);
  const mettre = (champ, valeur) => {
    champ.value = valeur;
    champ.dispatchEvent(new Event('input', {bubbles: true}));
    champ.dispatchEvent(new Event('change', {bubbles: true}));
  };
  window.remplirConnexion = (origine, comptes) => {
    const trouvee = location.origin === origine ? premiere() : null;
    if (!trouvee) return false;
    const noms = Object.keys(comptes);
    if (noms.length === 1) {
      if (trouvee.utilisateur) mettre(trouvee.utilisateur, noms[0]);
      mettre(trouvee.motDePasse, comptes[noms[0]]);
      return true;
    }
    if (!trouvee.utilisateur) return false;
    const suivre = () => {
      const nom = trouvee.utilisateur.value;
      if (Object.hasOwn(comptes, nom)) mettre(trouvee.motDePasse, comptes[nom]);
    };
    trouvee.utilisateur.addEventListener('input', suivre);
    suivre();
    return true;
  };
  if (premiere()) canal.postMessage({type: 'formulaire', origine: location.origin});
})();)js";

// Body of the function that Fill calls; origine and comptes are the names of the arguments passed
// there, and remplirConnexion is what kScript left on the window of its own world.
constexpr char kFill[] = "return remplirConnexion(origine, comptes);";

// The values are positions in the list of buttons given to bar_.Ask, so both must keep the same
// order. kNotNow has no branch there: nothing is stored, and a later sign-in is offered again.
enum Answer : std::size_t { kSave, kNever, kNotNow };

// Empty when the property is missing or not a string, so that a number or an object in a message
// is never turned into text and taken for a user name or a password.
std::string Property(JSCValue* object, const char* name) {
  const platform::Ref<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  return platform::GText(jsc_value_to_string(value.get())).get();
}

std::string CurrentOrigin(WebKitWebView* view) { return PasswordOrigin(webkit_web_view_get_uri(view)); }

}  // namespace

std::string HostOf(const std::string& origin) {
  const platform::Uri uri(g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr));
  return uri && g_uri_get_host(uri.get()) != nullptr ? g_uri_get_host(uri.get()) : origin;
}

std::string PasswordOrigin(const char* uri) {
  if (uri == nullptr) return {};
  const platform::Uri parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return {};
  const std::string scheme = g_uri_get_scheme(parsed.get()) != nullptr ? g_uri_get_scheme(parsed.get()) : "";
  const std::string host = g_uri_get_host(parsed.get()) != nullptr ? g_uri_get_host(parsed.get()) : "";
  const int port = g_uri_get_port(parsed.get());
  const bool loopback = host == "127.0.0.1" || host == "::1" || host == "localhost";
  if (host.empty() || !(scheme == "https" || (scheme == "http" && loopback))) return {};
  const std::string shown_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return scheme + "://" + shown_host + (port >= 0 ? ":" + std::to_string(port) : "");
}

Passwords::Passwords(WebKitWebView* view, PromptBar& bar)
    : view_(view),
      manager_(platform::Retain(webkit_web_view_get_user_content_manager(view))),
      script_(webkit_user_script_new_for_world(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr, nullptr)),
      bar_(bar),
      cancellable_(g_cancellable_new()),
      alive_(std::make_shared<bool>(true)) {
  // Connected before the handler is registered, so that no message can arrive without a receiver.
  // The signal's detail is the handler's name, which keeps out messages meant for other handlers
  // of this manager.
  g_signal_connect(manager_.get(), (std::string("script-message-received::") + kHandler).c_str(), G_CALLBACK(OnMessage),
                   this);
  webkit_user_content_manager_register_script_message_handler_in_world(manager_.get(), kHandler, kWorld);
  webkit_user_content_manager_add_script(manager_.get(), script_.get());
}

Passwords::~Passwords() {
  // Disconnect handlers and cancel the store's work, so that nothing reaches this object once it is gone.
  g_signal_handlers_disconnect_by_data(manager_.get(), this);
  webkit_user_content_manager_remove_script(manager_.get(), script_.get());
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(), kHandler, kWorld);
  g_cancellable_cancel(cancellable_.get());
  // The question's callback holds this object, so it must not stay on the bar.
  bar_.Withdraw(offer_);
}

// Marks a held submission as followed by a load. Until then LoadFinished ignores it, so a load
// that was already under way when the form was sent does not count as the answer to the sign-in.
void Passwords::LoadStarted() {
  if (submitted_) submitted_->left = true;
}

// An offer stays up while the view moves within the origin it is about. An address that gives no
// origin counts as elsewhere and withdraws it too.
void Passwords::LoadCommitted(const char* uri) {
  if (!offer_origin_.empty() && PasswordOrigin(uri) != offer_origin_) {
    bar_.Withdraw(offer_);
    offer_origin_.clear();
  }
}

void Passwords::LoadFinished(const char* uri, bool success) {
  if (!submitted_ || !submitted_->left) return;
  // Taken out before the result is looked at: a failed load, or one that ends on another origin,
  // forgets the password, and no submission can lead to two offers.
  const Submission submission = std::move(*submitted_);
  submitted_.reset();
  if (success && PasswordOrigin(uri) == submission.origin) Offer(submission);
}

// Messages that are not objects are dropped here, as Receive reads properties from what it is
// given.
void Passwords::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_object(message)) static_cast<Passwords*>(self)->Receive(message);
}

void Passwords::Receive(JSCValue* message) {
  // The page's address is WebKit's, never the script's word; the two agree unless the page went
  // elsewhere meanwhile.
  const std::string origin = CurrentOrigin(view_);
  if (origin.empty() || Property(message, "origine") != origin) return;
  const std::string type = Property(message, "type");
  if (type == "envoi") {
    Account account{Property(message, "utilisateur"), Property(message, "motDePasse")};
    // A newer submission replaces one still held. The user name may be empty, as the form may have
    // no text field before the password.
    if (!account.password.empty()) submitted_ = Submission{origin, std::move(account)};
  } else if (type == "formulaire") {
    Find(origin, [this, origin](const SavedSignIns& saved) { Fill(origin, saved); });
  }
}

// Runs `then` only if the store gave an answer and this object still exists. alive_ goes with the
// object, so the weak pointer no longer locks afterwards and the `this` captured inside `then` is
// not touched.
void Passwords::Find(const std::string& origin, std::function<void(const SavedSignIns&)> then) {
  FindSignIns(origin, cancellable_.get(),
              [alive = std::weak_ptr<bool>(alive_), then = std::move(then)](std::optional<SavedSignIns> saved) {
                if (saved && alive.lock()) then(*saved);
              });
}

// Asks the store first, and stays silent if the user refused for this origin or the very same
// account is saved. Both user and password must match: a known user with a changed password is
// offered again.
void Passwords::Offer(const Submission& submission) {
  Find(submission.origin, [this, submission](const SavedSignIns& saved) {
    const auto same = [&](const Account& account) {
      return account.user == submission.account.user && account.password == submission.account.password;
    };
    if (saved.never || std::any_of(saved.accounts.begin(), saved.accounts.end(), same)) return;
    // The view may have gone to another site while the store was answering.
    if (CurrentOrigin(view_) != submission.origin) return;
    const std::string host = HostOf(submission.origin);
    offer_origin_ = submission.origin;
    // A newer offer takes the place of an older one still on the bar.
    bar_.Withdraw(offer_);
    offer_ = bar_.Ask(
        "Enregistrer le mot de passe pour " + host + " ?", {"_Enregistrer", "_Jamais pour ce site", "_Pas maintenant"},
        [this, submission, host](std::size_t answer) {
          // The offer is settled, so LoadCommitted has nothing left to withdraw.
          offer_origin_.clear();
          // The user's answer is kept even if the view closes before the store has it.
          const auto ignore = [](bool) {};
          if (answer == kSave) {
            const std::string label = "Mot de passe de " + submission.account.user + " pour " + host;
            SaveSignIn(submission.origin, submission.account, label, nullptr, ignore);
          } else if (answer == kNever) {
            RefuseForGood(submission.origin, "Aucun mot de passe enregistré pour " + host, nullptr, ignore);
          }
        });
  });
}

// Hands all accounts of the origin to the script, which compares the origin once more within the
// page. A single account is filled in at once; with several, the password follows the user name
// typed, when it matches a saved one.
void Passwords::Fill(const std::string& origin, const SavedSignIns& saved) {
  if (saved.accounts.empty() || CurrentOrigin(view_) != origin) return;
  GVariantBuilder accounts;
  g_variant_builder_init(&accounts, G_VARIANT_TYPE_VARDICT);
  // Becomes a script object with user names as keys and passwords as values. Passing them as
  // arguments, not as text within the script, means that quotes in a password need no escaping.
  for (const Account& account : saved.accounts) {
    g_variant_builder_add(&accounts, "{sv}", account.user.c_str(), g_variant_new_string(account.password.c_str()));
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "origine", g_variant_new_string(origin.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "comptes", g_variant_builder_end(&accounts));
  // Must run in kWorld, the only world where remplirConnexion is defined. No callback is given, so
  // whether a form was filled is not reported back.
  webkit_web_view_call_async_javascript_function(view_, kFill, -1, g_variant_builder_end(&arguments), kWorld, nullptr,
                                                 cancellable_.get(), nullptr, nullptr);
}

}  // namespace webkit_runtime
