#include "support/accessibility_bus.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"

namespace test_support {
namespace {

constexpr char kDbusDaemon[] = "/usr/bin/dbus-daemon";
constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";
constexpr std::chrono::milliseconds kReady{10000};

// Whether the launcher answers on the session bus with the accessibility bus's address.
bool LauncherReady(const std::string& session) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  const bool ready = reply != nullptr;
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return ready;
}

class Session {
 public:
  Session() {
    if (!std::filesystem::exists(kDbusDaemon) || !std::filesystem::exists(kBusLauncher)) return;
    const std::filesystem::path socket = folder_.path() / "bus";
    const std::string config = (folder_.path() / "bus.conf").string();
    std::ofstream(config) << SessionBusConfig("unix:path=" + socket.string());
    bus_ = std::make_unique<ChildProcess>(std::vector<std::string>{kDbusDaemon, "--config-file=" + config, "--nofork"});
    if (!bus_->started() || !WaitFor([&] { return std::filesystem::exists(socket); }, kReady)) return;
    const std::string address = "unix:path=" + socket.string();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("NO_AT_BRIDGE");
    // The launcher puts the accessibility bus's socket in the runtime folder, else in the home's cache,
    // which every test program of the user shares: this session's goes in a folder of its own.
    const std::filesystem::path runtime = folder_.path() / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const char* user_runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = user_runtime ? user_runtime : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    launcher_ = std::make_unique<ChildProcess>(std::vector<std::string>{kBusLauncher, "--launch-immediately"});
    if (user_runtime) {
      setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    if (!launcher_->started() || !WaitFor([&] { return LauncherReady(address); }, kReady)) return;
    if (atspi_init() > 1) return;
    address_ = address;
  }
  ~Session() {
    // The launcher takes its accessibility bus with it.
    if (launcher_) launcher_->Stop(SIGTERM);
    if (bus_) bus_->Stop(SIGTERM);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& address() const { return address_; }

 private:
  TempFolder folder_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> launcher_;
  std::string address_;
};

void Collect(AtspiAccessible* root, AtspiRole role, const std::string& name, std::vector<Accessible>& found) {
  const int count = atspi_accessible_get_child_count(root, nullptr);
  for (int i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(root, i, nullptr));
    if (!child) continue;
    Collect(child.get(), role, name, found);
    if (atspi_accessible_get_role(child.get(), nullptr) == role && (name.empty() || NameOf(child.get()) == name)) {
      found.push_back(std::move(child));
    }
  }
}

}  // namespace

const std::string& AccessibilityBus() {
  static const Session session;
  return session.address();
}

Accessible ApplicationOf(int pid) {
  Accessible desktop(atspi_get_desktop(0));
  const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (int i = 0; i < count; ++i) {
    Accessible application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (application && static_cast<int>(atspi_accessible_get_process_id(application.get(), nullptr)) == pid) {
      return application;
    }
  }
  return nullptr;
}

std::vector<Accessible> FindAll(AtspiAccessible* root, AtspiRole role, const std::string& name) {
  std::vector<Accessible> found;
  if (root) Collect(root, role, name, found);
  return found;
}

std::string NameOf(AtspiAccessible* accessible) {
  gchar* name = atspi_accessible_get_name(accessible, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

bool HasState(AtspiAccessible* accessible, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  const bool has = states && atspi_state_set_contains(states, state);
  if (states) g_object_unref(states);
  return has;
}

std::vector<std::string> ActionsOf(AtspiAccessible* accessible) {
  std::vector<std::string> names;
  AtspiAction* action = atspi_accessible_get_action_iface(accessible);
  if (!action) return names;
  const int count = atspi_action_get_n_actions(action, nullptr);
  for (int i = 0; i < count; ++i) {
    gchar* name = atspi_action_get_action_name(action, i, nullptr);
    names.emplace_back(name ? name : "");
    g_free(name);
  }
  g_object_unref(action);
  return names;
}

}  // namespace test_support
