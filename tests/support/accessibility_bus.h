// A private D-Bus session with at-spi2-core's accessibility bus, for tests that read a program as a screen
// reader does: dbus-daemon, then at-spi-bus-launcher, which starts the accessibility bus and its registry.
// Started once per test program, since a process keeps its buses for its life; stopped at exit.
#pragma once

#include <atspi/atspi.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support {

// Sets DBUS_SESSION_BUS_ADDRESS to the private session, connects this process to the accessibility bus,
// and returns the session's address; empty when a part is missing or did not start (the test skips).
const std::string& AccessibilityBus();

struct UnrefAccessible {
  void operator()(AtspiAccessible* accessible) const { g_object_unref(accessible); }
};
using Accessible = std::unique_ptr<AtspiAccessible, UnrefAccessible>;

// The application of process `pid` on the desktop, or null.
Accessible ApplicationOf(int pid);
// The accessibles below `root`, depth first, with `role` and `name` (any name when empty).
std::vector<Accessible> FindAll(AtspiAccessible* root, AtspiRole role, const std::string& name = {});
std::string NameOf(AtspiAccessible* accessible);
bool HasState(AtspiAccessible* accessible, AtspiStateType state);
// The names of the accessible's actions.
std::vector<std::string> ActionsOf(AtspiAccessible* accessible);

}  // namespace test_support
