// A private X server for tests that need real windows: started once per test program on a free display
// number, stopped at exit. Tests skip when Xvfb is not installed.
#pragma once

#include <string>

namespace test_support {

// The display name (":N") of the running server, or empty when none could be started. Sets DISPLAY.
const std::string& XvfbDisplay();

}  // namespace test_support
