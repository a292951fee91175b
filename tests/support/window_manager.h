// A window manager (openbox) on the test's display for as long as the object lives, so that a test sees
// what its frames, placement and full screen do to a program's windows.
#pragma once

#include <chrono>
#include <memory>

namespace test_support {

class ChildProcess;
class XClient;

class WindowManager {
 public:
  // Waits up to `limit` until it manages the screen.
  WindowManager(XClient& x, std::chrono::milliseconds limit);
  // Stops it and waits until the screen is no longer managed.
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  static bool Installed();
  bool running() const { return running_; }

 private:
  XClient& x_;
  std::chrono::milliseconds limit_;
  std::unique_ptr<ChildProcess> process_;
  bool running_ = false;
};

}  // namespace test_support
