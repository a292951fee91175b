/*
 * Puts an object that answers Notify on the session bus and claims the notification service's name
 * for it. The object is registered before the name is requested, so a client that sees the name
 * finds the object already there. The registration id is kept only when the name was won, which is
 * what ready() reports. Incoming calls append to the list of notices, and Choose sends the signal
 * that answers one of them.
 */
#include "support/notification_service.h"

namespace test_support {
namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterfaceXml[] = R"xml(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
    <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
    <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
  </method>
</interface></node>)xml";
// Makes RequestName give up at once when the name has another owner, instead of waiting in line
// for it.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

}  // namespace

FakeNotificationService::FakeNotificationService() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  static const GDBusInterfaceVTable vtable{OnCall, nullptr, nullptr, {}};
  const guint registration =
      g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kName, kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // Stays 0 when the call fails, so a failed request and a name owned elsewhere both end in
  // withdrawing the object.
  guint32 result = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  if (result == kPrimaryOwner) {
    registration_ = registration;
  } else if (registration != 0) {
    g_dbus_connection_unregister_object(bus_, registration);
  }
}

FakeNotificationService::~FakeNotificationService() {
  if (bus_ == nullptr) return;
  if (registration_ != 0) {
    // The connection from g_bus_get_sync is shared by the process and may outlive this object.
    // Object and name are therefore given back explicitly, which lets a later fake claim them
    // again.
    g_dbus_connection_unregister_object(bus_, registration_);
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", kName),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  g_object_unref(bus_);
}

void FakeNotificationService::Choose(guint32 id, const std::string& key) {
  // The null destination broadcasts the signal to every client that subscribed to it; the flush
  // below sends it before the method returns.
  g_dbus_connection_emit_signal(bus_, nullptr, kPath, kName, "ActionInvoked", g_variant_new("(us)", id, key.c_str()),
                                nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void FakeNotificationService::OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto& service = *static_cast<FakeNotificationService*>(self);
  if (g_strcmp0(method, "Notify") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  Notice notice;
  // Ids count from 1, so the third notice gets 3; the protocol never hands out 0.
  notice.id = static_cast<guint32>(service.notices_.size() + 1);
  const gchar *application = nullptr, *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  const gchar* icon = nullptr;
  GVariantIter* actions = nullptr;
  GVariant* hints = nullptr;
  gint32 timeout = 0;
  // The strings marked & still belong to the parameters and are copied into the notice below. The
  // iterator and the hints are owned here and must be released.
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, &replaces, &icon, &summary, &body, &actions, &hints,
                &timeout);
  notice.application = application;
  notice.summary = summary;
  notice.body = body;
  // Actions come as one flat list of alternating keys and labels: "open", "Open", "later", "Later"
  // makes two pairs. A last key without a label ends the loop and is dropped.
  for (const gchar *key = nullptr, *label = nullptr;
       g_variant_iter_next(actions, "&s", &key) && g_variant_iter_next(actions, "&s", &label);) {
    notice.actions.emplace_back(key, label);
  }
  g_variant_iter_free(actions);
  g_variant_unref(hints);
  service.notices_.push_back(notice);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notice.id));
}

}  // namespace test_support
