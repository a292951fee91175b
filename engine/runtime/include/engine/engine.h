// What the host program calls: start the engine with a view, reach its messenger and its view's window,
// hand it window messages, and shut it down.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/messenger.h"
#include "win32/win32.h"

namespace engine {

// What the engine is started with. Paths are relative to the executable's folder.
struct EngineProject {
  // The project of a data folder beside the executable: its asset folder, ICU data file and UI layer.
  explicit EngineProject(const std::wstring& data_folder);

  std::wstring asset_folder;
  std::wstring icu_data_file;
  std::wstring ui_library;
  std::string entry_point;  // empty: the UI layer's default entry
  std::vector<std::string> arguments;
};

class EngineCore;
class Image;
class ViewWindow;

class Engine {
 public:
  explicit Engine(EngineCore& core) : core_(core) {}
  BinaryMessenger* messenger();
  // Called once, on the main thread, after the engine has presented its next frame.
  void SetNextFrameCallback(std::function<void()> callback);
  void ReloadSystemFonts();
  // Sees every message sent on the channels, either way, as it leaves its sender: for diagnostic logs.
  // Called on the sender's thread; set it before the UI layer runs.
  using TrafficObserver =
      std::function<void(bool from_host, const std::string& channel, const std::vector<uint8_t>& message)>;
  void SetTrafficObserver(TrafficObserver observer);

 private:
  EngineCore& core_;
};

class EngineView {
 public:
  explicit EngineView(ViewWindow& window) : window_(window) {}
  HWND GetNativeWindow() const;
  // The newest presented frame, for whatever shows or captures the view, and how many were presented.
  std::shared_ptr<const Image> LastFrame() const;
  int PresentedFrames() const;
  // The DPI the newest presented frame was drawn at; 0 before the first.
  UINT PresentedDpi() const;

 private:
  ViewWindow& window_;
};

// Owns a running engine and its view. When the start fails, engine() or view() is null and one line on
// standard error says why.
class EngineViewController {
 public:
  EngineViewController(int width, int height, const EngineProject& project);
  ~EngineViewController();
  EngineViewController(const EngineViewController&) = delete;
  EngineViewController& operator=(const EngineViewController&) = delete;

  Engine* engine() { return engine_.get(); }
  EngineView* view() { return view_.get(); }
  // Produces a frame even if nothing in the UI layer changed.
  void ForceRedraw();
  // A message of the top-level window: a result ends its handling, none leaves it to the host.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  std::unique_ptr<EngineCore> core_;
  std::unique_ptr<ViewWindow> window_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<EngineView> view_;
};

// The effective DPI of a monitor.
UINT GetDpiForMonitor(HMONITOR monitor);
// Re-synchronises the engine's standard output and error after they were redirected.
void ResyncOutputStreams();

}  // namespace engine
