// A UI layer for the host's process tests. When QUENLORE_HOST_PROBE names a file, it writes there what the
// tests cannot see from outside the program:
//   <file>.arguments  its arguments, one per line, hex-encoded, written once at start;
//   <file>.state      "visible iconic foreground" of the main window as 0/1, rewritten every 20 ms;
// and it closes the window as a user would when <file>.close appears. Without it, it only draws.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/runtime.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace {

using engine::Runtime;

constexpr engine::Micros kPollPeriod = 20'000;

// Readers never see half a file.
void WriteWhole(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << content;
  }
  std::rename(temporary.c_str(), path.c_str());
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Window functions belong to the main thread.
void ReportWindowState(const std::string& path) {
  HWND top = FindWindowW(L"QUENLORE_TESSE_FENETRE", nullptr);
  if (!top) return;
  const std::string state = std::to_string(IsWindowVisible(top) ? 1 : 0) + " " + std::to_string(IsIconic(top) ? 1 : 0) +
                            " " + std::to_string(GetForegroundWindow() == top ? 1 : 0) + "\n";
  WriteWhole(path + ".state", state);
}

class ProbeClient final : public engine::FrameClient {
 public:
  ProbeClient(const engine::EntryArguments& arguments, std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::string lines;
    for (int i = 0; i < arguments.count; ++i) lines += Hex(arguments.values[i]) + "\n";
    WriteWhole(path_ + ".arguments", lines);
    poll_ = engine::Timer::Every(kPollPeriod, [this] { Poll(); });
  }

  bool PrepareFrame(double, double) override { return dirty_; }
  // A frame with nothing in it is enough for the host to show its window.
  void Paint(engine::Canvas&, double, double) override { dirty_ = false; }
  void HandleInput(const engine::InputEvent&) override {}
  void Invalidate() override { dirty_ = true; }

 private:
  // Posts nothing once the close is asked for: a task still queued when the engine unloads this library
  // would run code that is gone.
  void Poll() {
    if (close_requested_) return;
    std::error_code ignored;
    if (std::filesystem::exists(path_ + ".close", ignored)) {
      close_requested_ = true;
      Runtime::Current().RequestClose();
      return;
    }
    win32model::PostMainThreadTask([path = path_] { ReportWindowState(path); });
    win32model::WakeMainThread();
  }

  std::string path_;
  bool close_requested_ = false;
  bool dirty_ = true;
  std::unique_ptr<engine::Timer> poll_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void quenlore_ui_main(const engine::EntryArguments* arguments) {
  const char* path = std::getenv("QUENLORE_HOST_PROBE");
  Runtime::Current().SetClient(std::make_unique<ProbeClient>(*arguments, path ? path : ""));
}
