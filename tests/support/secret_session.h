// A private D-Bus session with a secret store, for tests of code that keeps secrets: dbus-daemon with a
// configuration of its own, and gnome-keyring-daemon's Secret Service with its login keyring created and
// unlocked, under private home and XDG folders. Started once per test program, since a process keeps its
// session bus for its life; stopped at exit.
#pragma once

#include <string>

namespace test_support {

// Sets DBUS_SESSION_BUS_ADDRESS to the private session and returns its address; empty when dbus-daemon
// or gnome-keyring-daemon is missing or did not start (the test skips).
const std::string& SecretSession();

}  // namespace test_support
