// What the tests' private D-Bus sessions share: dbus-daemon's configuration of a session bus that lets
// every client reach every other.
#pragma once

#include <string>

namespace test_support {

// The configuration of a session bus listening on `listen` (a D-Bus address such as "unix:dir=...").
inline std::string SessionBusConfig(const std::string& listen) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>" +
         listen +
         "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

}  // namespace test_support
