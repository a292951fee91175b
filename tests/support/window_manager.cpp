#include "support/window_manager.h"

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_client.h"

namespace test_support {
namespace {

constexpr char kOpenbox[] = "/usr/bin/openbox";

}  // namespace

bool WindowManager::Installed() { return std::filesystem::exists(kOpenbox); }

WindowManager::WindowManager(XClient& x, std::chrono::milliseconds limit) : x_(x), limit_(limit) {
  if (!Installed()) return;
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{kOpenbox, "--sm-disable"});
  running_ = process_->started() && x_.WaitUntil([&] { return x_.WindowManagerRunning(); }, limit_);
}

WindowManager::~WindowManager() {
  if (!process_) return;
  process_->Stop(SIGTERM);
  // The next test must not find windows still on their way back from the frames.
  x_.WaitUntil([&] { return !x_.WindowManagerRunning(); }, limit_);
}

}  // namespace test_support
