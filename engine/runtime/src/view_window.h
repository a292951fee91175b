// The engine view's native child window: shows the newest frame and turns the input messages that reach
// it into input events for the UI layer.
#pragma once

#include <functional>
#include <memory>

#include "engine/runtime.h"
#include "win32/win32.h"

namespace engine {

class EngineCore;
class Image;

class ViewWindow {
 public:
  // A hidden child window, not yet placed in a parent; null handle when it cannot be created.
  ViewWindow(int width, int height);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  HWND handle() const { return hwnd_; }
  void SetEngine(EngineCore* core) { core_ = core; }
  void Present(std::shared_ptr<const Image> frame);
  // Hidden behind other content, the view lets go of its frame.
  void Release();
  const std::shared_ptr<const Image>& frame() const { return frame_; }
  int presented_frames() const { return presented_frames_; }
  // Asks the top-level window that holds the view to close.
  void RequestClose();

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Pointer(InputEvent::Kind kind, LPARAM lparam);
  void Send(InputEvent event);
  void SendBack();
  double Ratio() const;
  void Publish();

  HWND parking_ = nullptr;
  HWND hwnd_ = nullptr;
  EngineCore* core_ = nullptr;
  std::shared_ptr<const Image> frame_;
  int presented_frames_ = 0;
};

}  // namespace engine
