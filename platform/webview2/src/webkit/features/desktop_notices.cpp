/*
 * Sends notices to the desktop's notification service and runs the code behind a button once the
 * service reports that it was chosen. A notice waits in a queue until the session bus is
 * connected, then goes out as an asynchronous Notify call. The reply brings the service's number
 * for it, under which its actions are kept until one is chosen or the notice closes. No lock
 * guards the queue or the map, so callers and GLib's callbacks must share one thread.
 */
#include "desktop_notices.h"

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

#include "platform/owners.h"
#include "protocol/product.h"

namespace webkit_runtime {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// The service's own key for a click on the notice itself.
constexpr std::string_view kDefaultAction = "default";
// In milliseconds, so 5 seconds; after that GLib ends the call with an error and OnShown drops the
// notice's actions.
constexpr int kCallTimeoutMs = 5000;

// A notice not yet sent. It owns its texts and actions, as it may outlast the ShowNotice call that
// made it while the bus connects.
struct Pending {
  std::string summary;
  std::string body;
  std::vector<NoticeAction> actions;
};

// The bus, and the actions of the notices shown, by the service's number for each. Lives as long as the
// process: the service may report a choice at any time.
class Notices {
 public:
  static Notices& Get() {
    // Never deleted, so the raw pointer given to GLib as callback data stays valid, even while the
    // process exits.
    static auto* notices = new Notices();
    return *notices;
  }

  void Show(Pending notice) {
    if (bus_ != nullptr) {
      Send(std::move(notice));
      return;
    }
    waiting_.push_back(std::move(notice));
    // Only the first notice in the queue starts a connection: three notices shown before the bus
    // answers make one request, and OnBus sends all three in order.
    if (waiting_.size() == 1) g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnBus, this);
  }

 private:
  // What OnShown needs once the reply is in. Send allocates it and OnShown frees it, whether the
  // call succeeded or failed.
  struct Call {
    Notices* notices;
    std::vector<NoticeAction> actions;
  };

  static void OnBus(GObject*, GAsyncResult* result, gpointer data) {
    auto& self = *static_cast<Notices*>(data);
    GError* error = nullptr;
    self.bus_ = g_bus_get_finish(result, &error);
    const platform::Error failure(error);
    // Taking the queue leaves waiting_ empty. After a failed connection these notices are lost,
    // but the next one is first in the queue again and so makes a new attempt.
    std::vector<Pending> waiting = std::move(self.waiting_);
    if (self.bus_ == nullptr) {
      std::fprintf(stderr, "Avis du bureau : pas de bus de session (%s) ; rien n'est affiché.\n",
                   failure ? failure->message : "?");
      return;
    }
    // The service's name as sender: the bus delivers only what its owner sends.
    g_dbus_connection_signal_subscribe(self.bus_, kService, kInterface, "ActionInvoked", kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnActionInvoked, &self, nullptr);
    g_dbus_connection_signal_subscribe(self.bus_, kService, kInterface, "NotificationClosed", kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnClosed, &self, nullptr);
    // Sent only after both subscriptions are made, so that a choice or a closing on these notices
    // is heard.
    for (Pending& notice : waiting) self.Send(std::move(notice));
  }

  void Send(Pending notice) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The service takes a flat list of key and label in turn. The key is the action's position:
    // "Ouvrir" and "Afficher dans le dossier" go out as "0", "Ouvrir", "1", "Afficher dans le
    // dossier", and OnActionInvoked reads the position back.
    for (std::size_t i = 0; i < notice.actions.size(); ++i) {
      g_variant_builder_add(&actions, "s", std::to_string(i).c_str());
      g_variant_builder_add(&actions, "s", notice.actions[i].label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const platform::GText body(g_markup_escape_text(notice.body.c_str(), -1));
    // The 0 asks for a new notice instead of replacing one, and the -1 leaves the display time to
    // the service. g_variant_new consumes both builders, so they need no clearing. The labels were
    // copied above, before the actions move into the Call.
    g_dbus_connection_call(bus_, kService, kPath, kInterface, "Notify",
                           g_variant_new("(susssasa{sv}i)", protocol::kProductTitle, 0u, "", notice.summary.c_str(),
                                         body.get(), &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnShown,
                           new Call{this, std::move(notice.actions)});
  }

  static void OnShown(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    const platform::Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
    const platform::Error failure(error);
    if (!reply) {
      std::fprintf(stderr, "Avis du bureau : le service de notifications ne répond pas (%s).\n", failure->message);
      return;
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    // A notice without actions gets no entry, as there would be nothing to run for it.
    if (!call->actions.empty()) call->notices->shown_[id] = std::move(call->actions);
  }

  static void OnActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data) {
    auto& self = *static_cast<Notices*>(data);
    // g_variant_get requires a matching type, so a signal of another shape is ignored first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    const auto shown = self.shown_.find(id);
    if (shown == self.shown_.end() || kDefaultAction == key) return;
    // Only keys this process gave: a position in the notice's own list.
    const std::string_view text(key);
    // Reads the key as a decimal number of at most two digits: "12" gives 1, then 1 * 10 + 2 = 12.
    // Any other character or a longer key ends the handler, and the number must still fall within
    // the notice's list.
    std::size_t position = 0;
    for (const char c : text) {
      if (c < '0' || c > '9' || text.size() > 2) return;
      position = position * 10 + static_cast<std::size_t>(c - '0');
    }
    if (text.empty() || position >= shown->second.size()) return;
    // Copied out because the erase destroys the list that holds it. Erasing before the run also
    // means that a repeated signal finds nothing, and that the action may itself show notices.
    const std::function<void()> run = shown->second[position].run;
    self.shown_.erase(shown);
    if (run) run();
  }

  static void OnClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Does nothing for a notice without actions, or for one whose action was already chosen.
    static_cast<Notices*>(data)->shown_.erase(id);
  }

  GDBusConnection* bus_ = nullptr;
  std::vector<Pending> waiting_;
  std::map<guint32, std::vector<NoticeAction>> shown_;
};

}  // namespace

void ShowNotice(const std::string& summary, const std::string& body, std::vector<NoticeAction> actions) {
  Notices::Get().Show(Pending{summary, body, std::move(actions)});
}

}  // namespace webkit_runtime
